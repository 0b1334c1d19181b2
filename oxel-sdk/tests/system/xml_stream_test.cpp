/*
 * Tests a streaming XML reader built on libxml2 by comparing it with a whole-document read and by
 * recording its callbacks. The recorder subclass notes each element as it starts and ends, along
 * with what is still in the tree at that moment, which makes the freeing of passed elements
 * visible. Its hooks also steer the reader: keeps() holds content back and the result of ended()
 * can stop the reading.
 */
#include "oxeldj/system/odj_xml_stream.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <string>
#include <vector>

#include "support/odj_test_root.h"

namespace {

// What a reading saw: each element's name as it started, and as it ended the names of its element
// children and how many elements were still before it.
class recorder_t : public odj_xml_stream_t {
public:
    // An entry in ends reads name(children)before: "k(iii)1" is a k that still has three i
    // children and one element before it.
    std::vector<std::string> starts, ends;
    const char *keep = nullptr;  // an element whose content stays until it ends
    int stop_after = -1;         // elements to see end before stopping

protected:
    // Counts how many elements named keep are open, so that nested ones stay kept until the
    // outermost has ended.
    void started(const xmlNode *element) override {
        starts.push_back(name(element));
        if (keep && starts.back() == keep) ++kept_;
    }
    // Looks at the tree before the reader frees anything more of it, and returns false once
    // stop_after elements have ended.
    bool ended(const xmlNode *element) override {
        std::string seen = name(element) + "(";
        for (const xmlNode *child = element->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE) seen += name(child);
        int before = 0;
        // Only elements are counted, so the whitespace between tags, which the tree holds as text
        // nodes, does not affect the number.
        for (const xmlNode *prev = element->prev; prev; prev = prev->prev) before += prev->type == XML_ELEMENT_NODE;
        ends.push_back(seen + ")" + std::to_string(before));
        if (keep && name(element) == keep) --kept_;
        return stop_after < 0 || int(ends.size()) < stop_after;
    }
    bool keeps() const override { return kept_ > 0; }

private:
    static std::string name(const xmlNode *element) { return reinterpret_cast<const char *>(element->name); }
    int kept_ = 0;
};

void quiet(void *, const char *, ...) {}

class XmlStreamTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        // Silences libxml2's messages, since several documents here are malformed on purpose;
        // TearDown passes null to bring back the default handler.
        xmlSetGenericErrorFunc(nullptr, quiet);
    }
    void TearDown() override {
        xmlSetGenericErrorFunc(nullptr, nullptr);
        OdjRootTest::TearDown();
    }
    // Writes the content under a new number each time, so a test can use several documents without
    // overwriting one; the path returned is the rooted one.
    std::string file(const std::string &content) {
        write_file("/x/doc" + std::to_string(++files_) + ".xml", content);
        return rooted("/x/doc" + std::to_string(files_) + ".xml");
    }

private:
    int files_ = 0;
};

// Whatever a whole-document read accepts, the stream accepts, and nothing else.
TEST_F(XmlStreamTest, AcceptsWhatAWholeDocumentReadAccepts) {
    std::string nested;
    for (int i = 0; i < 300; ++i) nested += "<n>";
    for (int i = 0; i < 300; ++i) nested += "</n>";
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end: a two-byte mark and four two-byte characters make 10.
    const std::string utf16 = std::string("\xff\xfe<\0r\0/\0>\0", 10);
    const struct {
        const char *name;
        std::string xml;
    } cases[] = {
        {"plain", "<r><a x=\"1\"/><b>text</b></r>"},
        {"unclosed", "<r><a>"},
        {"mismatched", "<r><a></b></r>"},
        {"two roots", "<r/><s/>"},
        {"zero bytes after the root", std::string("<r/>\0\0garbage", 13)},
        {"a zero byte inside", std::string("<r>\0</r>", 8)},
        {"nested past the parser's limit", "<r>" + nested + "</r>"},
        {"utf-16", utf16},
        {"an entity's elements", "<!DOCTYPE r [<!ENTITY e \"<x/>\">]><r>&e;<y/></r>"},
        {"an undeclared entity", "<r a=\"&nope;\"/>"},
        {"empty", ""},
        {"not xml", "ID3 an audio file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.xml);
        // The expected result is not in the table but comes from libxml2 itself: a null document
        // means rejected. Both reads use the same options, as otherwise they could rightly differ.
        const std::unique_ptr<xmlDoc, void (*)(xmlDoc *)> whole(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET),
                                                                xmlFreeDoc);
        recorder_t stream;
        EXPECT_EQ(stream.read_file(path.c_str(), XML_PARSE_NONET), whole != nullptr);
    }
    recorder_t none;
    EXPECT_FALSE(none.read_file(rooted("/x/none.xml").c_str(), XML_PARSE_NONET));
    EXPECT_FALSE(none.read_file("", XML_PARSE_NONET));
}

TEST_F(XmlStreamTest, TellsEachElementAndFreesWhatItHasPassed) {
    const std::string path = file("<r><i/> <i/> <k><i/><i/><i/></k> <i/><i/></r>");
    recorder_t stream;
    ASSERT_TRUE(stream.read_file(path.c_str(), XML_PARSE_NONET));
    // Elements are reported in document order, a parent before its children.
    EXPECT_EQ(stream.starts, (std::vector<std::string>{"r", "i", "i", "k", "i", "i", "i", "i", "i"}));
    // At most the one element before stays; an element's own content has gone the same way.
    EXPECT_EQ(stream.ends,
              (std::vector<std::string>{"i()0", "i()1", "i()0", "i()1", "i()1", "k(i)1", "i()1", "i()1", "r(i)0"}));

    // With k kept, its third i still sees two elements before it, where the first reading saw one,
    // and k ends with its three children instead of the last one.
    recorder_t keeping;
    keeping.keep = "k";
    ASSERT_TRUE(keeping.read_file(path.c_str(), XML_PARSE_NONET));
    EXPECT_EQ(keeping.ends[5], "k(iii)1");  // whole when it ends
    EXPECT_EQ(keeping.ends[4], "i()2");
}

TEST_F(XmlStreamTest, LeavesOutAnEntitysElementsAndStopsWhenTold) {
    recorder_t entity;
    ASSERT_TRUE(
        entity.read_file(file("<!DOCTYPE r [<!ENTITY e \"<x><z/></x>\">]><r>&e;<y/>&e;</r>").c_str(), XML_PARSE_NONET));
    // Neither x nor z is reported for either use of the entity, although the document as a whole
    // is accepted.
    EXPECT_EQ(entity.starts, (std::vector<std::string>{"r", "y"}));

    recorder_t stopping;
    stopping.stop_after = 2;
    // Stopping also makes read_file return false, on a well-formed document, so false does not by
    // itself mean a parse error. The second end is b's, and c never starts.
    EXPECT_FALSE(stopping.read_file(file("<r><a/><b/><c/><d/></r>").c_str(), XML_PARSE_NONET));
    EXPECT_EQ(stopping.starts, (std::vector<std::string>{"r", "a", "b"}));
}

}  // namespace
