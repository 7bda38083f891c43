// A program for the tests of the process runner on Windows
// (process_windows_test.cpp), which has no POSIX shell to run: it carries out
// its arguments in order.
//
//   copy-input       copies standard input to standard output
//   out TEXT         writes TEXT to standard output
//   err TEXT         writes TEXT to standard error
//   fill N           writes N bytes to standard output and N / 2 to standard error
//   file NAME TEXT   writes TEXT into the file NAME, which may be a pipe's
//   env NAME         writes NAME's value to standard output, or "(unset)"
//   folder           writes the working folder to standard output
//   wait             waits for ever
//   exit N           ends with status N
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    // Bytes as they are, not lines turned into Windows' own.
    for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    for (int i = 1; i < argc; ++i) {
        const std::string action = argv[i];
        const auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (action == "copy-input") {
            for (int c; (c = std::getchar()) != EOF;) std::putchar(c);
        } else if (action == "out") {
            std::fputs(next().c_str(), stdout);
        } else if (action == "err") {
            std::fputs(next().c_str(), stderr);
        } else if (action == "fill") {
            const long n = std::atol(next().c_str());
            for (long k = 0; k < n; ++k) std::putchar('o');
            std::fflush(stdout);
            for (long k = 0; k < n / 2; ++k) std::fputc('e', stderr);
        } else if (action == "file") {
            const std::string name = next(), text = next();
            std::FILE* file = std::fopen(name.c_str(), "wb");
            if (file == nullptr) return 2;
            std::fputs(text.c_str(), file);
            std::fclose(file);
        } else if (action == "env") {
            const char* value = std::getenv(next().c_str());
            std::fputs(value != nullptr ? value : "(unset)", stdout);
        } else if (action == "folder") {
            std::fputs(std::filesystem::current_path().string().c_str(), stdout);
        } else if (action == "wait") {
            std::this_thread::sleep_for(std::chrono::hours(1));
        } else if (action == "exit") {
            std::fflush(nullptr);
            return std::atoi(next().c_str());
        } else {
            std::fprintf(stderr, "process_child: no action %s\n", action.c_str());
            return 2;
        }
        std::fflush(nullptr);
    }
    return 0;
}
