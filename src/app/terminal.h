#pragma once
// What the headless program asks of the terminal it runs on: a password typed without echo,
// and the variables of its environment. Texts in UTF-8.

#include <optional>
#include <string>

namespace velmora {

// Asks for the account's password on the terminal itself, whatever standard input and output
// were given, without showing what is typed. Empty when there is no terminal.
std::string password_from_terminal(const std::string& account);

// A variable of the environment; nullopt when it is not set.
std::optional<std::string> environment_text(const char* name);

}  // namespace velmora
