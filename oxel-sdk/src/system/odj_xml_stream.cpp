// An XML file read element by element with the whole-document parser, freed behind the reading.
#include "oxeldj/system/odj_xml_stream.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <memory>

namespace {

struct ctxt_free {
    void operator()(xmlParserCtxt *ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct doc_free {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

}  // namespace

bool odj_xml_stream_t::read_file(const char *path, int options) {
    if (!path || !path[0]) return false;
    const std::unique_ptr<xmlParserCtxt, ctxt_free> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) return false;
    ctxt->sax->startElementNs = &odj_xml_stream_t::on_start;
    ctxt->sax->endElementNs = &odj_xml_stream_t::on_end;
    ctxt->_private = this;
    ctxt_ = ctxt.get();
    open_.clear();
    stopped_ = false;
    const std::unique_ptr<xmlDoc, doc_free> doc(xmlCtxtReadFile(ctxt.get(), path, nullptr, options));
    ctxt_ = nullptr;
    // A stopped parser keeps the document it has built so far.
    return doc != nullptr && !stopped_;
}

odj_xml_stream_t *odj_xml_stream_t::of(void *ctx) {
    auto *ctxt = static_cast<xmlParserCtxt *>(ctx);
    auto *stream = static_cast<odj_xml_stream_t *>(ctxt->_private);
    // An entity's text is parsed with a parser of its own that shares these calls: its elements
    // belong to the entity, not to the document.
    return stream && stream->ctxt_ == ctxt ? stream : nullptr;
}

void odj_xml_stream_t::on_start(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri,
                                int nb_namespaces, const xmlChar **namespaces, int nb_attributes, int nb_defaulted,
                                const xmlChar **attributes) {
    auto *ctxt = static_cast<xmlParserCtxt *>(ctx);
    const xmlNode *parent = ctxt->node;
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                          attributes);
    odj_xml_stream_t *stream = of(ctx);
    const xmlNode *element = ctxt->node;
    if (!stream || !element || element == parent || element->type != XML_ELEMENT_NODE) return;
    stream->open_.push_back(element);
    stream->started(element);
}

void odj_xml_stream_t::on_end(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri) {
    auto *ctxt = static_cast<xmlParserCtxt *>(ctx);
    xmlNode *element = ctxt->node;
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
    odj_xml_stream_t *stream = of(ctx);
    if (!stream || stream->open_.empty() || stream->open_.back() != element) return;
    const bool go_on = stream->ended(element);
    stream->open_.pop_back();
    // What came before the element is done with. The element itself stays its parent's last child
    // until the next one ends, since the parser may still add text beside it; the root's
    // neighbours (the document type among them) stay too.
    if (element->parent && element->parent->type == XML_ELEMENT_NODE && !stream->keeps()) {
        while (xmlNode *done = element->prev) {
            xmlUnlinkNode(done);
            xmlFreeNode(done);
        }
    }
    if (!go_on) {
        stream->stopped_ = true;
        xmlStopParser(ctxt);
    }
}
