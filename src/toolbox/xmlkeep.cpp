// xmlkeep.cpp: kept settings elements.
#include "toolbox/xmlkeep.h"
#include "toolbox/xmldoc.h"

namespace {

// Deep-copies element trees and writes a held copy's contents into another element. XmlCloneTree
// and FXmlCopyContents call each other once per tree level, so stack use grows with nesting. A
// failed clone deletes its partial tree, but a failed FXmlCopyContents leaves in the target
// whatever it had already added.
int FCopyAttrs(const XmlNode* pfrom, XmlNode* pto)
{
    for (const XmlNode* pattr = pfrom->attrs ? pfrom->attrs->firstChild : nullptr; pattr; pattr = pattr->next)
        if (!pto->FAddAttr(pattr->name, pattr->value))
            return 0;
    return 1;
}

}  // namespace

int FXmlCopyContents(const XmlNode* pfrom, XmlNode* pto)
{
    if (!FCopyAttrs(pfrom, pto))
        return 0;
    for (const XmlNode* pchild = pfrom->firstChild; pchild; pchild = pchild->next) {
        // Only children are tested: a "$" element passed straight to XmlCloneTree is still copied.
        if (pchild->name && pchild->name[0] == '$')
            continue;
        XmlNode* pcopy = XmlCloneTree(pchild);
        if (!pcopy)
            return 0;
        pto->AppendChild(pcopy);
    }
    return 1;
}

XmlNode* XmlCloneTree(const XmlNode* pnode)
{
    if (!pnode || !pnode->name)
        return nullptr;
    XmlNode* pcopy = XmlNode::Create(pnode->name);
    if (!pcopy)
        return nullptr;
    if (pnode->value) {
        pcopy->SetValue(pnode->value);
        // A value still null after SetValue counts as a failed copy.
        if (!pcopy->value) {
            pcopy->Delete();
            return nullptr;
        }
    }
    if (!FXmlCopyContents(pnode, pcopy)) {
        pcopy->Delete();
        return nullptr;
    }
    return pcopy;
}

int XmlKept::FKeep(const XmlNode* pnodeFrom)
{
    XmlNode* pcopy = nullptr;
    if (pnodeFrom && !(pcopy = XmlCloneTree(pnodeFrom)))
        return 0;
    // Cloning comes first, so pnodeFrom may even be the held node itself.
    Clear();
    pnode = pcopy;
    return 1;
}

void XmlKept::Clear()
{
    if (pnode)
        pnode->Delete();
    pnode = nullptr;
}

int XmlKept::FWriteInto(XmlNode* pnodeTo) const
{
    // The held element's own name and value are not written.
    return !pnode || FXmlCopyContents(pnode, pnodeTo);
}
