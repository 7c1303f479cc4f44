// Pictures a page names on the network, which the views never fetch.
#pragma once

#include <cstddef>
#include <string_view>

// How many <img> elements of `page` (bytes of an ASCII-compatible encoding) have a src on the
// network: http:, https: or a scheme-relative //, in any case and after spaces.
size_t RemoteImagesIn(std::string_view page);
