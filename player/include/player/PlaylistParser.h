#pragma once
// Playlist parsers: each recognises one kind of playlist text and extracts its stream URLs.
// Parsers hold no data, so one object may be used by any number of threads at once.

#include <vector>

#include "fennet/EString.h"

class PlaylistParserInterface {
public:
    virtual ~PlaylistParserInterface() = default;
    // Does the text look like this parser's format?
    virtual bool canParse(const fennet::EString& text) const = 0;
    // The URLs in order of appearance, duplicates kept.
    virtual std::vector<fennet::EString> parse(const fennet::EString& text) const = 0;
};

// ASX XML playlists: the href value of every "ref" element, whatever its capitals and quoting,
// with XML character references decoded ("&amp;" is "&"; a bare "&" stays as it is).
class ASXParser : public PlaylistParserInterface {
public:
    bool canParse(const fennet::EString& text) const override;
    std::vector<fennet::EString> parse(const fennet::EString& text) const override;
};

// XSPF playlists: the location of every track (all of them, in order, when a track gives
// alternatives). A document that is not well-formed gives what the plain-text rule finds in it.
class XSPFParser : public PlaylistParserInterface {
public:
    bool canParse(const fennet::EString& text) const override;
    std::vector<fennet::EString> parse(const fennet::EString& text) const override;
};

// PLS playlists: the value of every numbered "File" entry.
class M3UParser : public PlaylistParserInterface {
public:
    bool canParse(const fennet::EString& text) const override;
    std::vector<fennet::EString> parse(const fennet::EString& text) const override;
};

// Any other text that is not an HTML page (plain M3U lists included): every token holding a
// stream URL, with links to web pages, images and archives left out.
class RawFileParser : public PlaylistParserInterface {
public:
    bool canParse(const fennet::EString& text) const override;
    std::vector<fennet::EString> parse(const fennet::EString& text) const override;
};
