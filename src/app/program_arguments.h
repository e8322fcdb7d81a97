#pragma once
// The program's arguments in UTF-8, as the user typed them. On Windows main()'s argv is in
// the ANSI code page, where a Chinese folder name turns into question marks: there they are
// read wide (app/program_arguments_win.cpp).

#include <string>
#include <vector>

namespace velmora {

class ProgramArguments {
public:
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    // Live as long as this object; argv()[argc()] is null.
    int& argc() { return argc_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;
    int argc_ = 0;
};

}  // namespace velmora
