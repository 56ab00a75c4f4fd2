#pragma once
// What our rules yield for each real-world playlist: the parser that takes it, the number of
// entries and their digest (FNV-1a, 64 bit, of the entries joined with "\n"). Only the digest is
// kept, not the entries: the files belong to other projects and stay outside this tree.
// RealCasesTest prints fresh rows when RAVLUNE_REALCASES_PRINT is set.

#include <cstddef>
#include <cstdint>

// The first parser that accepts the text (XSPF is offered before PLS).
enum Parser { Asx, Pls, Raw, Xspf };

// How our entries compare with the other project's NAME.expected, and why they differ.
enum Why {
    Same,          // equal to the URL lines of NAME.expected
    LocalPaths,    // the plain-text rule takes stream URLs only, never file names or relative names
    TokenEnds,     // tokens end at a space or a quote, so a value holding one is cut there
    FileLinesOnly, // strict PLS checks (header, Version, NumberOfEntries, schemes) are not ours
    RefOnly,       // only ref elements count in ASX: entryref and the href shorthand on entry give nothing
    NotOurFormat,  // the plain-text rule takes every URL token: namespaces, links and repeats included
    Hls,           // parse reads HLS as plain text; retrieval recognises it first and FFmpeg plays it
    Html,          // an HTML page that shows neither "<html>" nor "<a href=" is not recognised as one
    XmlBase,       // XSPF locations are taken as written: xml:base is not applied
};

struct PinnedCase {
    const char* file; // below the realcases playlists folder
    Parser parser;
    size_t count;
    uint64_t digest;
    Why why;
};

inline constexpr PinnedCase kPinned[] = {
    {"amarok/test.asx", Asx, 1, 0x251d86c3a79cf600ull, Why::Same},
    {"amarok/test.pls", Pls, 4, 0x4f6253d80f8e5131ull, Why::Same},
    {"amarok/test.ram", Raw, 1, 0x09cc26fdb095a5a5ull, Why::Same},
    {"amarok/test.smil", Raw, 41, 0x34c3072c00756a82ull, Why::NotOurFormat},
    {"amarok/test.xspf", Xspf, 23, 0x2b65720bf329d9a8ull, Why::Same},
    {"amarok/test2.asx", Asx, 2, 0x879c831e99210b76ull, Why::Same},
    {"amarok/test2.pls", Pls, 5, 0x6a119f4913d0c70eull, Why::TokenEnds},
    {"clementine/asx_broken_entities.asx", Asx, 1, 0x5ae6bd936a343ddcull, Why::Same},
    {"clementine/asx_nested_entries.asx", Asx, 2, 0x020143e8a92fe0a4ull, Why::Same},
    {"clementine/m3u_extinf.m3u", Raw, 1, 0x83b53f3caff274bfull, Why::Same},
    {"clementine/m3u_plain_no_header.m3u", Raw, 2, 0xc4fe6dad1053edeeull, Why::Same},
    {"clementine/m3u_utf8_cyrillic.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"clementine/pls_one.pls", Pls, 1, 0x503e2ac46be8d2a8ull, Why::TokenEnds},
    {"clementine/pls_somafm.pls", Pls, 4, 0x6a15dcc4f22ef093ull, Why::Same},
    {"clementine/secretagent.asx", Asx, 4, 0x7915c5938183ff65ull, Why::Same},
    {"clementine/secretagent.pls", Pls, 4, 0x4d33d5c4df25ac6bull, Why::Same},
    {"clementine/test.asx", Asx, 1, 0xff9f4e94895145dbull, Why::Same},
    {"clementine/test.asxini", Raw, 2, 0xbe2ff0b20ff57e4dull, Why::Same},
    {"clementine/test.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"clementine/test.xspf", Xspf, 1, 0xff9f4e94895145dbull, Why::Same},
    {"clementine/xspf_invalid_duration.xspf", Xspf, 1, 0xff9f4e94895145dbull, Why::Same},
    {"home-assistant/164-hi-aac.pls", Pls, 1, 0xb9b3b09d86b8ec77ull, Why::Same},
    {"home-assistant/164-hi-aac_invalid_entries.pls", Pls, 1, 0xb9b3b09d86b8ec77ull, Why::FileLinesOnly},
    {"home-assistant/164-hi-aac_invalid_file.pls", Pls, 1, 0xd6913b8229caebdcull, Why::FileLinesOnly},
    {"home-assistant/164-hi-aac_invalid_version.pls", Pls, 1, 0xb9b3b09d86b8ec77ull, Why::FileLinesOnly},
    {"home-assistant/164-hi-aac_missing_file.pls", Raw, 0, 0xcbf29ce484222325ull, Why::Same},
    {"home-assistant/164-hi-aac_no_entries.pls", Pls, 1, 0xb9b3b09d86b8ec77ull, Why::FileLinesOnly},
    {"home-assistant/164-hi-aac_no_playlist.pls", Pls, 1, 0xb9b3b09d86b8ec77ull, Why::FileLinesOnly},
    {"home-assistant/164-hi-aac_no_version.pls", Pls, 1, 0xb9b3b09d86b8ec77ull, Why::FileLinesOnly},
    {"home-assistant/209-hi-mp3.m3u", Raw, 1, 0x11cbcf0007ecc5e0ull, Why::Same},
    {"home-assistant/209-hi-mp3_bad_extinf.m3u", Raw, 1, 0x11cbcf0007ecc5e0ull, Why::Same},
    {"home-assistant/209-hi-mp3_bad_url.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::Same},
    {"home-assistant/209-hi-mp3_no_extinf.m3u", Raw, 1, 0x11cbcf0007ecc5e0ull, Why::Same},
    {"home-assistant/bbc_radio_fourfm.m3u8", Raw, 1, 0x6377a7e52a46a92eull, Why::Hls},
    {"home-assistant/rthkaudio2.m3u8", Raw, 2, 0x886bf40ecc1777adull, Why::Hls},
    {"js-playlist-parser/bad_extended.m3u", Raw, 2, 0x9355f97353bbca8full, Why::NotOurFormat},
    {"js-playlist-parser/bad_extended2.m3u", Raw, 1, 0x0a04801117df762full, Why::Same},
    {"js-playlist-parser/bad_extended3.m3u", Raw, 1, 0xb290c42f20359446ull, Why::Same},
    {"js-playlist-parser/example.asx", Asx, 1, 0x7a111d9076433939ull, Why::Same},
    {"js-playlist-parser/example.pls", Pls, 3, 0xa9315bee84bc6e9bull, Why::Same},
    {"js-playlist-parser/extended.m3u", Raw, 1, 0xb3529a4e87f8b7caull, Why::LocalPaths},
    {"js-playlist-parser/malformed.asx", Asx, 2, 0xcc2178f5d27e1d53ull, Why::Same},
    {"js-playlist-parser/malformed_no_attributes.asx", Asx, 0, 0xcbf29ce484222325ull, Why::Same},
    {"js-playlist-parser/malformed_wrong_case.asx", Asx, 1, 0x7a111d9076433939ull, Why::Same},
    {"js-playlist-parser/mixed.m3u8", Raw, 4, 0xde9c2614e39ff95bull, Why::NotOurFormat},
    {"js-playlist-parser/negative_time.m3u", Raw, 1, 0xcf7c8dd2b7fb6f14ull, Why::Same},
    {"js-playlist-parser/pound_hash_name.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"js-playlist-parser/url.m3u", Raw, 2, 0x92369b66a49ff743ull, Why::Same},
    {"lizzy/asx_repeat.asx", Asx, 1, 0x3d8d5b9aa23d4b0cull, Why::Same},
    {"lizzy/asx_test01.asx", Asx, 1, 0x19f0e014d7c87bbdull, Why::Same},
    {"lizzy/asx_test01.wax", Asx, 2, 0xa2267beba95206e6ull, Why::Same},
    {"lizzy/asx_test02.asx", Asx, 1, 0xdc20da8dd3558082ull, Why::Same},
    {"lizzy/asx_test03.asx", Asx, 2, 0xa197a4d6c12abe38ull, Why::Same},
    {"lizzy/asx_test04.asx", Asx, 1, 0xa7d22a3fd2527a70ull, Why::Same},
    {"lizzy/asx_test05.asx", Asx, 0, 0xcbf29ce484222325ull, Why::RefOnly},
    {"lizzy/asx_test06.asx", Asx, 1, 0xab908bbc7c476d9bull, Why::Same},
    {"lizzy/asx_test07.asx", Asx, 1, 0xfa8f756297dbaf5cull, Why::Same},
    {"lizzy/m3u_playlist-iso-8859-1.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"lizzy/m3u_playlist-utf16be-bom.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"lizzy/m3u_playlist-utf16le-bom.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"lizzy/m3u_playlist-utf8-bom.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"lizzy/m3u_playlist-utf8.m3u8", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"lizzy/m3u_test01.m3u", Raw, 1, 0x9e52ecae17bcce60ull, Why::LocalPaths},
    {"lizzy/m3u_test02.m3u", Raw, 2, 0x6b6830e59888db9eull, Why::LocalPaths},
    {"lizzy/m3u_test03.m3u", Raw, 2, 0xe160bd43ebe86cd4ull, Why::LocalPaths},
    {"lizzy/m3u_test04.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"lizzy/m3u_test06.m3u", Raw, 1, 0x84ce4e41857f1254ull, Why::LocalPaths},
    {"lizzy/pls_test01.pls", Pls, 5, 0x7453514ea87ca7d7ull, Why::TokenEnds},
    {"lizzy/pls_test02.pls", Pls, 1, 0xa027a801c2c508aaull, Why::Same},
    {"lizzy/pls_test03.pls", Pls, 3, 0x014f34c9a0abfb73ull, Why::Same},
    {"lizzy/pls_test04.pls", Pls, 1, 0x9d8f10d9d1656c22ull, Why::Same},
    {"lizzy/pls_test05.pls", Pls, 4, 0xb64ae51386376632ull, Why::TokenEnds},
    {"lizzy/ram_test01.ram", Raw, 3, 0xf00b235c75d3b321ull, Why::TokenEnds},
    {"lizzy/ram_test02.ram", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"lizzy/xspf_test02.xspf", Xspf, 3, 0xeb2d5d0bb74c41b8ull, Why::Same},
    {"mopidy/asx_entry_href.asx", Asx, 0, 0xcbf29ce484222325ull, Why::RefOnly},
    {"mopidy/asx_uppercase.asx", Asx, 3, 0x038c86450cf2fcd8ull, Why::Same},
    {"mopidy/bad_not_a_playlist.txt", Raw, 0, 0xcbf29ce484222325ull, Why::Same},
    {"mopidy/extm3u.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"mopidy/pls_quoted_dup_version.pls", Pls, 3, 0x038c86450cf2fcd8ull, Why::Same},
    {"mopidy/urilist.txt", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"mopidy/xspf_basic.xspf", Xspf, 3, 0x038c86450cf2fcd8ull, Why::Same},
    {"mpd/pls_wikipedia1.pls", Pls, 1, 0xc0ac28146ab37bbaull, Why::Same},
    {"mpd/pls_wikipedia2.pls", Pls, 4, 0x8fb5afd00c15be7dull, Why::Same},
    {"totem-pl-parser/602127.qtl", Raw, 1, 0xf5f0e7a9dd33f33bull, Why::Same},
    {"totem-pl-parser/BassDrive.pls", Pls, 12, 0xd7a71b430ed31800ull, Why::Same},
    {"totem-pl-parser/O_G_Money_Snoop_Dogg.m3u", Raw, 1, 0xc444d41caef6c920ull, Why::Same},
    {"totem-pl-parser/WMA9.1_98_quality_48khz_vbr_s.wma", Raw, 2, 0x3b11d8afc9d67a07ull, Why::Same},
    {"totem-pl-parser/asf-with-asx-suffix.asx", Raw, 0, 0xcbf29ce484222325ull, Why::Same},
    {"totem-pl-parser/audio.php", Raw, 10, 0x5f858c1d425d202bull, Why::Html},
    {"totem-pl-parser/empty-asx.asx", Asx, 0, 0xcbf29ce484222325ull, Why::Same},
    {"totem-pl-parser/emptyplaylist.pls", Raw, 0, 0xcbf29ce484222325ull, Why::Same},
    {"totem-pl-parser/live-streaming.m3u", Raw, 1, 0x7bf66d9270de51a5ull, Why::Hls},
    {"totem-pl-parser/missing-items.pls", Pls, 19, 0xbb56af9d686ea00full, Why::Same},
    {"totem-pl-parser/new-lastfm-output.xspf", Xspf, 1, 0x12e6161b4e3162d5ull, Why::Same},
    {"totem-pl-parser/old-lastfm-output.xspf", Xspf, 1, 0x558d0a572a5112acull, Why::Same},
    {"totem-pl-parser/playlist.xspf", Xspf, 1, 0x6462e7837cee4fd4ull, Why::Same},
    {"totem-pl-parser/pukas.wax", Asx, 2, 0xb09eed8f15d6258eull, Why::Same},
    {"totem-pl-parser/radioclasica.mp3.m3u", Raw, 1, 0x0c2098c4ca9b4cebull, Why::Same},
    {"totem-pl-parser/radios-freebox.m3u", Raw, 1, 0xd9c84a2b70e6005full, Why::Same},
    {"totem-pl-parser/relative.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"totem-pl-parser/remote_xspf.php", Xspf, 19, 0x1f6d035826d3c99aull, Why::Same},
    {"totem-pl-parser/separator.m3u", Raw, 1, 0x8184940eda1f258bull, Why::Same},
    {"totem-pl-parser/xml-base.xspf", Xspf, 1, 0xdd33fe790c41dde5ull, Why::XmlBase},
    {"vlc/m3u_run0_junk_relative.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"vlc/m3u_run1_extinf_variants.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
    {"vlc/m3u_run2_iptv_attrs.m3u", Raw, 0, 0xcbf29ce484222325ull, Why::LocalPaths},
};
