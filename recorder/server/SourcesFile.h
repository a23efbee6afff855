#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace recorder
{

/// What the file says of one channel; what is left out stays as the command line has it.
struct SourceEntry {
    std::string url;
    std::string name;
    int width = 0;
    int height = 0;
};

/// A file that can't be used, and why; never with what follows a '=' in it.
class SourcesFault : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

/// Sections by channel, from 1 on; blank lines and lines that begin with '#' are ignored:
///
///   [1]
///   url = rtsp://user:password@camera/stream
///   name = Gate
///   size = 1280x720
///
/// Throws SourcesFault.
std::map<int, SourceEntry> ParseSources(const std::string& text);
/// The same from a file, which only its owner may read, since it holds passwords.
std::map<int, SourceEntry> ReadSources(const std::string& path);

/// What is wrong with a channel's name, or empty: letters of another encoding than UTF-8 can't be drawn.
std::string CheckName(const std::string& text);
/// "WIDTHxHEIGHT"; what is wrong with it, without the text itself, or empty.
std::string CheckSize(const std::string& text);
/// Of a text that CheckSize finds right.
bool ParseSize(const std::string& text, int& width, int& height);

}  // namespace recorder
