// Stands in for a program the launcher starts: appends its arguments joined by "|" ("-" for none)
// to started.txt in its working directory, then runs until it is ended; with HTRB_CHILD_EXIT set it
// ends by itself at once with exit code 3.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    {
        std::ofstream out("started.txt", std::ios::app);
        if (argc < 2) out << '-';
        for (int i = 1; i < argc; ++i)
            out << (i > 1 ? "|" : "") << argv[i];
        out << '\n';
    }
    if (std::getenv("HTRB_CHILD_EXIT")) return 3;
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
