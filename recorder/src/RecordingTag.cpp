#include "recorder/RecordingTag.h"

#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/urllinkframe.h>

namespace {

TagLib::String text(const fennet::EString& value) { return TagLib::String(value.toUtf8(), TagLib::String::UTF8); }

void addText(TagLib::ID3v2::Tag& tag, const char* id, const fennet::EString& value) {
    if (value.isEmpty()) return;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(text(value));
    tag.addFrame(frame); // the tag owns its frames
}

} // namespace

std::string renderRecordingTag(const RecordingTagFields& fields) {
    TagLib::ID3v2::Tag tag;
    fennet::EString artist;
    fennet::EString title = fields.track;
    if (const int dash = fields.track.find(u" - "); dash > 0) {
        artist = fields.track.substr(0, dash).trimmed();
        title = fields.track.substr(dash + 3).trimmed();
        if (artist.isEmpty() || title.isEmpty()) {
            artist = fennet::EString();
            title = fields.track;
        }
    }
    addText(tag, "TIT2", title);
    addText(tag, "TPE1", artist);
    addText(tag, "TALB", fields.station);
    if (fields.date != 0) {
        std::tm local{};
        localtime_r(&fields.date, &local);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &local);
        addText(tag, "TDRC", fennet::EString::fromUtf8(date));
    }
    if (!fields.stream.isEmpty()) {
        auto* link = new TagLib::ID3v2::UserUrlLinkFrame(TagLib::String::UTF8);
        link->setDescription("Stream");
        link->setUrl(text(fields.stream));
        tag.addFrame(link);
    }
    const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v4);
    return std::string(bytes.data(), bytes.size());
}
