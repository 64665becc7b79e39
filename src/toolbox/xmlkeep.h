// xmlkeep.h: a settings element held as it was read, for a section whose settings have no
// record yet: a save writes it back unchanged, so no stored setting is lost meanwhile.
// UI thread only.
#pragma once

struct XmlNode;

// A deep copy of the node (name, value, attributes, children), leaving out children whose
// names begin with "$"; null when memory runs out.
XmlNode* XmlCloneTree(const XmlNode* pnode);
// Copies the attributes and children of pnodeFrom into pnodeTo (after what it holds). 1, or 0
// when memory runs out.
int FXmlCopyContents(const XmlNode* pnodeFrom, XmlNode* pnodeTo);

class XmlKept {
public:
    XmlKept() = default;
    XmlKept(const XmlKept&) = delete;
    XmlKept& operator=(const XmlKept&) = delete;
    ~XmlKept() { Clear(); }
    // Holds a copy of the element (null: holds nothing). The copy before stays when memory
    // runs out. 1, or 0 when memory ran out.
    int FKeep(const XmlNode* pnodeFrom);
    void Clear();
    bool FHolds() const { return pnode != nullptr; }
    // Adds the kept attributes and children to pnodeTo; nothing when none is held. 1, or 0
    // when memory runs out.
    int FWriteInto(XmlNode* pnodeTo) const;
    const XmlNode* Node() const { return pnode; }

private:
    XmlNode* pnode = nullptr;
};
