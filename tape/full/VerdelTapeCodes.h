#pragma once

// Verdel Tape's names and codes as the build gives them to JUCE (CMakeLists.txt), for the pieces
// that need them without the whole product definition: its user presets' folder and class ID.
namespace verdeltape
{
constexpr const char* vendor = "Zu Sonvel";
constexpr const char* product = "Verdel Tape";
constexpr const char* manufacturerCode = "ZuSo";
constexpr const char* pluginCode = "VTap";
constexpr const char* stateRoot = "VERDELTAPE";
} // namespace verdeltape
