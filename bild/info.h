// The info command: what programmer software shows of an image (size,
// byte sum, CRC-32, blank or not) and how full each section is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/imageFormats.h"

namespace vikoran::bild {

// The report for standard output, German; or one JSON object.
std::string infoReport(const std::string &name, const std::vector<std::uint8_t> &bytes, ImageFormat format);
std::string infoJson(const std::vector<std::uint8_t> &bytes, ImageFormat format);

}  // namespace vikoran::bild
