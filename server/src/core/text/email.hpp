// The one e-mail address rule of the server. Every form that takes an address
// (sign-in, sign-up, password reset, address changes, invitations, customers)
// checks it with is_valid_email, so an address accepted in one place is never
// refused in another. The client's rule (web/core/forms/email.ts) is the same.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::text {

// local@domain where
// - there is exactly one '@' and both sides are non-empty;
// - no character is a blank, a control character (C0, DEL, C1), a no-break
//   space, or one of ( ) < > [ ] \ , ; : " (they need quoting in mail headers);
// - the local part neither starts nor ends with '.' nor holds "..";
// - the domain has at least two dot-separated labels, each non-empty, made of
//   ASCII letters, digits, '-' or non-ASCII letters, not starting or ending with '-'.
// Length limits are the caller's (each form has its own maximum and code).
bool is_valid_email(std::string_view email);

// The form in which an address is compared and stored: blanks around it
// removed, ASCII letters in lower case.
std::string normalize_email(std::string_view email);

}  // namespace kelvane::text
