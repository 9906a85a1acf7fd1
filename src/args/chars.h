// The character classes of tag arguments, as the number readers and the argument
// cursor test them. Locale-free, unlike <cctype>: a host's locale never changes
// what counts as a digit, a letter or a blank.
#pragma once

namespace fff {

constexpr bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }
constexpr bool isLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
// The blanks atof and atoi pass over: space, \t \n \v \f \r.
constexpr bool isBlank(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

}  // namespace fff
