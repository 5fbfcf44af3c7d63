// The contact block of the About box: the project and its addresses.
#pragma once

namespace about {

inline constexpr const char* kAuthorLine = "作者: grab 项目";
inline constexpr const char* kHomePage = "https://grab.example.org/";
inline constexpr const char* kEmail = "grab@example.org";
inline constexpr const char* kPostalLine = "地址: example.org";
inline constexpr const char* kMessengerLine = "QQ: -";

}  // namespace about
