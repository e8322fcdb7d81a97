#pragma once
// One account however the user or the portal spells it: blanks trimmed, full-width digits
// and letters as ASCII, and the check character of an 18-character ID number (17 digits
// and an X) in upper case, as people type it in either case and the portal shows it with
// X. Other letters keep their case: user names that differ by case are other accounts.
// Accounts are GBK here.

#include <string>
#include <string_view>

namespace velmora {

std::string account_key(std::string_view account);
bool same_account(std::string_view a, std::string_view b);

}  // namespace velmora
