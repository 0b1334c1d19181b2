// An XML file read with the parser and tree builder a whole document gets (so that it accepts and
// builds exactly what a whole-document read does), but never held whole: the reader is told of
// each element as it starts (with its attributes) and as it ends (with all it holds), and each
// element is freed once the element after it has ended too, unless the reader keeps what it is in.
// A large collection file is read this way in the memory of a few of its elements.
#pragma once

#include <libxml/tree.h>

#include <vector>

class odj_xml_stream_t {
public:
    virtual ~odj_xml_stream_t() = default;

    // Reads the file with the parser's `options` to its end, or until `ended` stops it: true when
    // it was read whole and well formed. The parser's process-wide state is left as it is.
    bool read_file(const char *path, int options);

protected:
    virtual void started(const xmlNode *) {}
    // False stops the reading (which then is not whole).
    virtual bool ended(const xmlNode *) { return true; }
    // True while nothing within the open elements may be freed yet (an element still to be read
    // whole when it ends).
    virtual bool keeps() const { return false; }

private:
    // The parser's calls: its tree builder's, then the reader's.
    static void on_start(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri,
                         int nb_namespaces, const xmlChar **namespaces, int nb_attributes, int nb_defaulted,
                         const xmlChar **attributes);
    static void on_end(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri);
    static odj_xml_stream_t *of(void *ctx);

    xmlParserCtxt *ctxt_ = nullptr;      // the document's parser (an entity's text gets its own)
    std::vector<const xmlNode *> open_;  // started and not yet ended, outermost first
    bool stopped_ = false;
};
