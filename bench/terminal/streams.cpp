#include "bench/terminal/streams.h"

#include <cstdio>

namespace qs::bench {

std::string PlainText(std::size_t bytes)
{
    std::string s;
    for (unsigned line = 0; s.size() < bytes; ++line) {
        for (int c = 0; c < 72; ++c)
            s.push_back(static_cast<char>(' ' + 1 + (line * 7 + c) % 94));
        s += "\r\n";
    }
    return s;
}

std::string SgrText(std::size_t bytes)
{
    static const char *const kRenditions[] = {"\x1b[1;31m", "\x1b[0m",  "\x1b[4;32;44m", "\x1b[7m",
                                              "\x1b[m",     "\x1b[33m", "\x1b[1;4;5m",   "\x1b[22;24;25;27m"};
    std::string s;
    for (unsigned i = 0; s.size() < bytes; ++i) {
        s += kRenditions[i % 8];
        s += "word";
        s += (i % 16 == 15) ? "\r\n" : " ";
    }
    return s;
}

std::string FullScreenUpdates(std::size_t bytes, int columns, int rows)
{
    std::string s;
    char cup[16];
    for (unsigned frame = 0; s.size() < bytes; ++frame) {
        for (int row = 1; row <= rows; ++row) {
            std::snprintf(cup, sizeof cup, "\x1b[%d;1H", row);
            s += cup;
            for (int c = 0; c < columns; ++c)
                s.push_back(static_cast<char>('A' + (frame + row + c) % 26));
        }
    }
    return s;
}

std::string Scrolling(std::size_t bytes)
{
    std::string s = "\x1b[3;22r";
    for (unsigned i = 0; s.size() < bytes; ++i) {
        s += "\x1b[22;1Hline of text\n";
        if (i % 4 == 0)
            s += "\x1b[3;1H\x1bM\x1b[5;1H\x1b[2L\x1b[10;1H\x1b[M";
    }
    return s;
}

// What a host can send to stall the caller: nothing but RIS.
std::string HardResets(std::size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += "\x1b"
             "c";
    return s;
}

std::string Mixed(std::size_t bytes, int columns, int rows)
{
    const std::size_t piece = 256u << 10;
    const std::string pieces[] = {PlainText(piece), SgrText(piece), FullScreenUpdates(piece, columns, rows),
                                  Scrolling(piece)};
    std::string s;
    for (std::size_t i = 0; s.size() < bytes; ++i)
        s += pieces[i % 4];
    s.resize(bytes);
    return s;
}

}  // namespace qs::bench
