// The image plug-ins (see spi_plugin.h): loaded from folders, asked by file
// extension, and their pictures checked before they are used. A file in a
// plug-in folder that is a Windows library, or no loadable shared object, or
// not a picture import plug-in, is skipped silently.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/dib.h"

namespace miro::image {

struct SpiPlugin;

class SpiHost {
 public:
  SpiHost();
  ~SpiHost();
  SpiHost(const SpiHost&) = delete;
  SpiHost& operator=(const SpiHost&) = delete;

  // Loads every "*.spi" (any case) of the native folder, in name order; a
  // file name already loaded from an earlier folder is not loaded again.
  void LoadFolder(const std::string& folder);

  // True when the extension of the file name (any case) is one of the
  // extensions of a plug-in's patterns.
  bool CanLoad(std::string_view fileName) const;

  // Every plug-in's patterns, upper-cased and trimmed, each followed by ";".
  std::string Patterns() const;

  size_t size() const;
  // Information text number n of plug-in i, always terminated and at most 255 bytes.
  std::string Info(size_t i, int n) const;

  enum class Result { kDecoded, kNotAccepted, kFailed };
  // The first plug-in whose IsSupported accepts the file decodes it. A
  // decoded picture's header is checked against its pixel data.
  Result LoadPicture(std::span<const uint8_t> file, Pixels* out, std::string* error) const;

 private:
  std::vector<std::unique_ptr<SpiPlugin>> plugins_;
};

}  // namespace miro::image
