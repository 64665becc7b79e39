// stlxml.h: Stl lists in settings trees, one item element per entry under a list element.
// UI thread only.
#pragma once
#include "toolbox/stl.h"
#include "toolbox/xmldoc.h"

// Adds <szList> under pnodeParent with one <szItem szText="string" [szValue="value"]/> per entry
// in index order (the value only with fValue). 1, or 0 when memory ran out (what was added stays).
int WriteStlToXml(const Stl* stl, const char* szList, const char* szItem, const char* szTextAttr,
                  XmlNode* pnodeParent, bool fValue, const char* szValueAttr);
int WriteStlToXmlTextData(const Stl* stl, const char* szList, const char* szItem, XmlNode* pnodeParent);
// Finds <szList> among pnode's children: 0 when absent (*pstl unchanged). Else a new list of the
// items named szItem that have the text attribute (value 0, or the value attribute with fValue)
// replaces and frees *pstl; 1. 0 with *pstl unchanged when memory runs out.
int FReadStlFromXml(Stl** pstl, const char* szList, const char* szItem, const char* szTextAttr,
                    const XmlNode* pnode, bool fValue, const char* szValueAttr);
int FReadStlFromXmlTextData(Stl** pstl, const char* szList, const char* szItem, const XmlNode* pnode);
// Two-string entries: each item carries both strings as attributes; read entries get values 0.
int WriteStlPairsToXml(const Stl* stl, const char* szList, const char* szItem, const char* szAttr1,
                       const char* szAttr2, XmlNode* pnodeParent);
int FReadStlPairsFromXml(Stl** pstl, const char* szList, const char* szItem, const char* szAttr1,
                         const char* szAttr2, const XmlNode* pnode);
