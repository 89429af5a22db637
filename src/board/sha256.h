// SHA-256 (FIPS 180-4), for names that must tell byte strings apart even
// when someone picks the bytes: a caller's folder is named after a hash of
// their alias.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

std::array<uint8_t, 32> Sha256(std::string_view bytes);

// The first `digits` hexadecimal digits (lower case) of the SHA-256 of bytes.
std::string Sha256Hex(std::string_view bytes, size_t digits);
