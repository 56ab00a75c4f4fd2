#include <climits>
#include <cstdio>
#include <new>

#include <expat.h>

#include "fennet/XmlTree.h"

namespace fennet {

struct XmlParser::Impl {
    XML_Parser parser = nullptr;
    int maxDepth;
    XmlTooDeep tooDeep;
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> open; // root first; pointers stay valid: only the innermost one grows
    std::vector<bool> lostChildren; // per open element: a child of it was left out (XmlTooDeep::Drop)
    int skipped = 0;                // depth inside an element being left out
    bool failed = false;
    std::string error;

    Impl(int depthLimit, XmlTooDeep deeper) : maxDepth(depthLimit), tooDeep(deeper) {}

    void fail(const char* reason) {
        if (!failed) error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + reason;
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // Expat is C: nothing may be thrown through it, so allocation failures become parse errors.
    void startElement(const XML_Char* name, const XML_Char** attributes) {
        if (failed) return;
        try {
            if (skipped > 0) {
                ++skipped;
                return;
            }
            // The root is level 0; its children are level 1.
            if (static_cast<int>(open.size()) > maxDepth) {
                if (tooDeep == XmlTooDeep::Fail) return fail("elements nested too deeply");
                lostChildren.back() = true;
                skipped = 1;
                return;
            }
            XmlElement* element;
            if (open.empty()) {
                root = std::make_unique<XmlElement>(name);
                element = root.get();
            } else {
                element = &open.back()->appendChild(name);
            }
            for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
                element->attributes.emplace_back(attributes[i], attributes[i + 1]);
            open.push_back(element);
            lostChildren.push_back(false);
        } catch (const std::bad_alloc&) {
            fail("out of memory");
        }
    }

    void endElement() {
        if (failed || open.empty()) return;
        if (skipped > 0) {
            --skipped;
            return;
        }
        try {
            open.back()->text = stripXmlText(open.back()->text);
        } catch (const std::bad_alloc&) {
            return fail("out of memory");
        }
        const bool emptied = lostChildren.back() && open.back()->children.empty();
        open.pop_back();
        lostChildren.pop_back();
        // A group whose every child was too deep holds nothing: it goes too (it is the newest
        // child of its parent). The root stays, so the document still has one.
        if (emptied && !open.empty()) {
            open.back()->children.pop_back();
            lostChildren.back() = true;
        }
    }

    void characters(const XML_Char* data, int length) {
        if (failed || open.empty() || skipped > 0) return;
        try {
            open.back()->text.append(data, static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            fail("out of memory");
        }
    }

    static void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
        static_cast<Impl*>(user)->startElement(name, attributes);
    }
    static void XMLCALL onEnd(void* user, const XML_Char*) { static_cast<Impl*>(user)->endElement(); }
    static void XMLCALL onCharacters(void* user, const XML_Char* data, int length) {
        static_cast<Impl*>(user)->characters(data, length);
    }
};

XmlParser::XmlParser(int maxDepth, XmlTooDeep tooDeep) : impl_(std::make_unique<Impl>(maxDepth, tooDeep)) {
    impl_->parser = XML_ParserCreate(nullptr);
    if (!impl_->parser) {
        impl_->failed = true;
        impl_->error = "out of memory";
        return;
    }
    XML_SetUserData(impl_->parser, impl_.get());
    XML_SetElementHandler(impl_->parser, Impl::onStart, Impl::onEnd);
    XML_SetCharacterDataHandler(impl_->parser, Impl::onCharacters);
}

XmlParser::~XmlParser() {
    if (impl_->parser) XML_ParserFree(impl_->parser);
}

bool XmlParser::feed(const char* data, size_t size, bool isFinal) {
    if (impl_->failed) return false;
    // XML_Parse takes an int length.
    constexpr size_t kSlice = 1 << 20;
    do {
        size_t n = size < kSlice ? size : kSlice;
        bool last = isFinal && n == size;
        if (XML_Parse(impl_->parser, data, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            if (!impl_->failed) {
                impl_->failed = true;
                impl_->error = "line " + std::to_string(XML_GetCurrentLineNumber(impl_->parser)) + ": " +
                               XML_ErrorString(XML_GetErrorCode(impl_->parser));
            }
            return false;
        }
        data += n;
        size -= n;
    } while (size > 0);
    return true;
}

bool XmlParser::failed() const { return impl_->failed; }

std::string XmlParser::errorText() const { return impl_->error; }

std::unique_ptr<XmlElement> XmlParser::takeRoot() {
    for (XmlElement* element : impl_->open) element->text = stripXmlText(element->text);
    impl_->open.clear();
    return std::move(impl_->root);
}

bool parseXml(std::string_view document, XmlElement& root, int maxDepth, XmlTooDeep tooDeep) {
    XmlParser parser(maxDepth, tooDeep);
    if (!parser.feed(document.data(), document.size(), true)) return false;
    std::unique_ptr<XmlElement> tree = parser.takeRoot();
    if (!tree) return false;
    root = std::move(*tree);
    return true;
}

bool parseXmlFile(const EString& path, XmlElement& root, int maxDepth, XmlTooDeep tooDeep) {
    FILE* file = std::fopen(path.toNarrow().c_str(), "rb");
    if (!file) return false;
    XmlParser parser(maxDepth, tooDeep);
    char chunk[64 * 1024];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (n < sizeof chunk && std::ferror(file)) { ok = false; break; }
        bool end = n < sizeof chunk;
        if (!parser.feed(chunk, n, end)) { ok = false; break; }
        if (end) break;
    }
    std::fclose(file);
    if (!ok) return false;
    std::unique_ptr<XmlElement> tree = parser.takeRoot();
    if (!tree) return false;
    root = std::move(*tree);
    return true;
}

} // namespace fennet
