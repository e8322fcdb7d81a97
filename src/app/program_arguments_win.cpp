/*
 * Rebuilds the arguments in UTF-8 from the system's wide command line, or copies main()'s argv
 * when that cannot be split.
 */
#include "app/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "web/text_codec.h"

namespace velmora {

ProgramArguments::ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) {
            const std::wstring_view argument(wide[i]);
            arguments_.push_back(wide_to_text(std::u16string(argument.begin(), argument.end()),
                                              code_page_utf8));
        }
        LocalFree(wide);
    } else {
        arguments_.assign(argv, argv + argc);  // as the C library gave them
    }
    // Pointers are taken only once the vector is full: growing it could move the strings and leave
    // earlier pointers dangling.
    for (auto& argument : arguments_) {
        pointers_.push_back(argument.data());
    }
    pointers_.push_back(nullptr);
    argc_ = static_cast<int>(arguments_.size());
}

}  // namespace velmora
