// The password cipher shared with the server: a keyed XOR whose working key is made from the
// base key and the user's name in capitals, written out as hexadecimal text. Every rule here
// and the base key itself are an interface with the server, which deciphers the same texts.
#pragma once

#include <string>
#include <string_view>

// The base key, fixed when the program is built (VARNEL_PASSWORD_BASE_KEY).
std::string_view PasswordBaseKey();

// The data XOR-ed with the working key made of the base key and the seed; applying it twice
// with the same seed gives the data back. The seed must not be empty.
std::string XorWithKey(std::string_view seed, std::string_view data);

// The password text stored for the user: two capital hexadecimal digits per byte of the
// enciphered password. Raises AppError for an empty user name.
std::string EncodePassword(std::string_view userName, std::string_view password);

// The password from its stored text; an odd last character is not read, and a pair that is not
// two hexadecimal digits gives the byte 0. Raises AppError for an empty user name.
std::string DecodePassword(std::string_view userName, std::string_view text);
