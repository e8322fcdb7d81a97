/*
 * Copies argv into strings this object owns and builds a null-terminated pointer array over them.
 */
#include "app/program_arguments.h"

namespace velmora {

ProgramArguments::ProgramArguments(int argc, char** argv) : arguments_(argv, argv + argc) {
    for (auto& argument : arguments_) {
        pointers_.push_back(argument.data());
    }
    pointers_.push_back(nullptr);
    argc_ = argc;
}

}  // namespace velmora
