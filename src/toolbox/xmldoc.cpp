// xmldoc.cpp: the XmlNode tree, its typed attributes, document versions and the writer.
#include "toolbox/xmldoc.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filesafe.h"
#include "toolbox/fileprim.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include "toolbox/htmlutil.h"
#include "toolbox/rect.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps an XML document in memory as a tree of XmlNode, reads and changes it through typed
// accessors, and writes it out as text. Attributes are children of a separate holder node behind
// attrs, so elements and attributes share the same list code. A node has its own heap block or
// lies in an XmlPool, where it holds a reference; the pool's blocks are freed together when the
// last reference goes. Values are owned apart from nodes, and fValueInPool tells which may be
// freed singly. Writing runs WriteNode twice, through CbWrite to measure and PchWrite to store.
const char ercXmlNotValidFile[] = "%s does not appear to be a valid %s file.";
const char ercXmlNewerVersion[] = "%s requires a newer version of Corlith to open it.";
const char ercXmlOlderVersion[] = "%s is for an older version of Corlith.";

// Caps the tabs alone: elements nested deeper are still written, at the same indentation as level
// 49.
static const int cIndentMax = 49;

// ---- Versions ----

char* SzFromVersionWord(VersionWord ver, char* szBuf)
{
    // The word packs 8 bits of major, 8 of minor and 16 of build, so 0x01020003 becomes
    // "1.02.0003". The longest result, "255.255.65535", is well within the 32 bytes szBuf must
    // have.
    snprintf(szBuf, 32, "%d.%02d.%04d", (int)(ver >> 24), (int)((ver >> 16) & 0xFF), (int)(ver & 0xFFFF));
    return szBuf;
}

// Reverses SzFromVersionWord: "1.02.0003" gives 0x01020003. With the major number in the top byte,
// two versions compare in the right order as plain integers. Null or text without three numbers
// gives 0, which sorts before every other version.
VersionWord VersionWordFromSz(const char* sz)
{
    int a, b, c;
    if (!sz || sscanf(sz, "%d.%2d.%4d", &a, &b, &c) != 3)
        return 0;
    return ((uint32_t)(a & 0xFF) << 24) | ((uint32_t)(b & 0xFF) << 16) | (uint32_t)(c & 0xFFFF);
}

// Matches without regard to case, unlike element and attribute names, which are compared exactly.
// A miss leaves 0 in *pi, the same as a match on the first entry, so callers have to look at the
// result. The table must end with a null unless it has at least 101 entries.
int FFindInNameTable(const char* sz, int* pi, const char* const* rgszTable)
{
    *pi = 0;
    for (int i = 0; i < 101 && rgszTable[i]; i++) {
        if (_stricmp(sz, rgszTable[i]) == 0) {
            *pi = i;
            return 1;
        }
    }
    return 0;
}

// ---- Pools ----

// Blocks are chained through their first word; texts and nodes are cut from the newest one.
struct XmlPool {
    int32_t  cRef;     // live nodes cut from the pool, plus one while its reader runs
    char*    pchCur;   // free space of the newest block
    char*    pchLim;
    void*    pvBlocks; // the newest block, null before the first
    uint32_t cbNext;   // size of the next block
    // While a reader's text lies at the end of the newest block: the reader's position. Cuts end
    // at or before it, so that nodes take the place of text already read.
    const char* const* ppchRead;
    char*    pchText;   // the start of that text
    char*    pchTextLim;   // its end; null when the pool holds no text
    char*    pchTextCut;   // where cuts in the text's block ended
    // Names cut lately, by a hash of their length and ends: nodes of one name share its bytes.
    const char* rgszName[64];
};

// Raised by PoolNew and lowered when PoolUnref frees a pool; a count that stays up after all trees
// are gone points to a reference still held.
static int32_t s_cPoolsLive;
static const uint32_t cbPoolBlockMin = 4096;
static const uint32_t cbPoolBlockMax = 4u << 20;

int32_t CXmlPoolsLive() { return s_cPoolsLive; }

// Makes the pool without a block: PchPoolText or the first cut brings that. The caller owns the
// first reference and gives it back with PoolRelease, after which the nodes alone keep the pool
// alive.
XmlPool* XmlNode::PoolNew(size_t cbHint)
{
    // The remaining fields have to start as zero, since a null pchCur means no block yet and a
    // null in rgszName means an empty slot.
    auto* ppool = (XmlPool*)PvAllocCb(sizeof(XmlPool), true);
    if (!ppool)
        return nullptr;
    // The division comes first so that the product cannot overflow. A hint of 1000 gives 3000,
    // raised to 4096; a hint of 100000 gives 300000; one of 2000000 gives the 4 MB maximum.
    ppool->cRef = 1;
    // A read tree takes about three times its text.
    size_t cb = cbHint < cbPoolBlockMax / 3 ? cbHint * 3 : cbPoolBlockMax;
    ppool->cbNext = cb < cbPoolBlockMin ? cbPoolBlockMin : (uint32_t)cb;
    s_cPoolsLive++;
    return ppool;
}

// Drops one reference, and with the last one frees the blocks and the pool itself. The count is a
// plain integer, so nodes of one pool must not be released on two threads at once.
static void PoolUnref(XmlPool* ppool)
{
    if (--ppool->cRef > 0)
        return;
    void* pv = ppool->pvBlocks;
    while (pv) {
        // The link lies inside the block, so it is read before the block is freed.
        void* pvNext = *(void**)pv;
        FreePv(pv);
        pv = pvNext;
    }
    FreePv(ppool);
    s_cPoolsLive--;
}

void XmlNode::PoolRelease(XmlPool* ppool)
{
    if (ppool)
        PoolUnref(ppool);
}

// cb bytes aligned to align (a power of two at most 16); null when memory runs out.
static void* PvPoolCut(XmlPool* ppool, size_t cb, size_t align)
{
    // Rounds up to the alignment: from 0x1003 with align 8, 0x1003 + 7 = 0x100A, and clearing the
    // low three bits gives 0x1008.
    char* pch = (char*)(((uintptr_t)ppool->pchCur + align - 1) & ~(uintptr_t)(align - 1));
    char* pchLim = ppool->pchLim;
    // The reader's position is looked up afresh at every cut, so the room grows as the text is
    // consumed and unread text is not overwritten.
    if (ppool->ppchRead && *ppool->ppchRead < pchLim)
        pchLim = const_cast<char*>(*ppool->ppchRead);
    // The test on pch comes before the subtraction because aligning can carry pch past the limit,
    // and the difference would then turn into a huge unsigned size.
    if (!ppool->pchCur || pch > pchLim || cb > (size_t)(pchLim - pch)) {
        // The head needs just one pointer, but 16 bytes keep the first cut as aligned as the block
        // itself.
        const size_t cbHead = 16;
        size_t cbBlock = ppool->cbNext;
        // A cut larger than the planned block gets a block of its own size: with cbNext at 4096, a
        // cut of 5000 makes a block of 5016 bytes. What was left of the previous block is not used
        // again.
        if (cbBlock < cb + cbHead)
            cbBlock = cb + cbHead;
        if (cbBlock > 0x7FFFFFFF)
            return nullptr;
        char* pchBlock = (char*)PvAllocCb((uint32_t)cbBlock, false);
        if (!pchBlock)
            return nullptr;
        *(void**)pchBlock = ppool->pvBlocks;
        ppool->pvBlocks = pchBlock;
        // PoolFollowReader needs this place later to tell which pages of the text hold nodes, and
        // pchCur is about to move to another block.
        if (ppool->ppchRead)
            ppool->pchTextCut = ppool->pchCur;   // the text stays behind in the block before
        ppool->pchLim = pchBlock + cbBlock;
        // The new block holds no text, so from here pchLim alone bounds the cuts.
        ppool->ppchRead = nullptr;
        pch = pchBlock + cbHead;
        // Doubling keeps the number of blocks small for large trees, up to the 4 MB ceiling.
        if (ppool->cbNext < cbPoolBlockMax)
            ppool->cbNext = ppool->cbNext * 2 < cbPoolBlockMax ? ppool->cbNext * 2 : cbPoolBlockMax;
    }
    ppool->pchCur = pch + cb;
    return pch;
}

// Lays out the pool's first block as head, tree room, text, and returns where the caller is to put
// its text. For 10000 bytes of text the tree room is 25000 bytes. Null means that the pool already
// has a block, the text exceeds cbXmlPoolTextMax or memory ran out; the pool is then unchanged and
// can still be cut from.
char* XmlNode::PchPoolText(XmlPool* ppool, size_t cbText)
{
    // Room for a tree of 2.5 times the text before it; the text's own bytes follow once read. A
    // tree that reaches the text still unread goes on in new blocks.
    const size_t cbHead = 16;
    size_t cbTree = cbText * 5 / 2 < cbPoolBlockMin ? cbPoolBlockMin : cbText * 5 / 2;
    if (ppool->pvBlocks || cbText > cbXmlPoolTextMax)
        return nullptr;
    char* pchBlock = (char*)PvAllocCb((uint32_t)(cbHead + cbTree + cbText), false);
    if (!pchBlock)
        return nullptr;
    *(void**)pchBlock = nullptr;
    ppool->pvBlocks = pchBlock;
    ppool->pchCur = pchBlock + cbHead;
    ppool->pchText = ppool->pchCur + cbTree;
    ppool->pchLim = ppool->pchTextLim = ppool->pchText + cbText;
    // Pointing at pchText itself stops cuts at the start of the text, so nothing lands on it
    // before a reader has begun.
    ppool->ppchRead = &ppool->pchText;   // until a reader follows
    return ppool->pchText;
}

// Call it with the address of the reader's position when reading starts, and with null when it
// ends. The pool keeps the address and reads through it at later cuts, so the position variable
// must outlive the reading or the null call must come first.
void XmlNode::PoolFollowReader(XmlPool* ppool, const char* const* ppchRead)
{
    if (ppchRead) {
        ppool->ppchRead = ppchRead;
        return;
    }
    // Still set here means that the tree never outgrew the text's block, so the end of its cuts
    // has not been recorded yet.
    if (ppool->ppchRead) {
        // The text is read: nothing more is cut from its block.
        ppool->pchTextCut = ppool->pchLim = ppool->pchCur;
        ppool->ppchRead = nullptr;
    }
    if (!ppool->pchTextLim)
        return;
    // The whole pages of text that no node took are of no further interest: the system may drop
    // them rather than keep them for the tree's life.
    const uintptr_t cbPage = 4096;
    // If the tree stopped short of the text, the range starts at the text, otherwise after the
    // last cut. Rounding goes inwards, so a page shared with nodes is kept: a start of 0x12345
    // becomes 0x13000 and an end of 0x1F800 becomes 0x1F000.
    uintptr_t ibFirst = (uintptr_t)(ppool->pchTextCut > ppool->pchText ? ppool->pchTextCut : ppool->pchText);
    ibFirst = (ibFirst + cbPage - 1) & ~(cbPage - 1);
    uintptr_t ibLim = (uintptr_t)ppool->pchTextLim & ~(cbPage - 1);
    if (ibLim > ibFirst)
        ::VirtualAlloc((void*)ibFirst, ibLim - ibFirst, MEM_RESET, PAGE_READWRITE);
    // Makes a second call with null do nothing.
    ppool->pchTextLim = nullptr;
}

// Frees the block of a node whose contents are gone: a pooled node only lets go of its pool.
static void FreeNodeBlock(XmlNode* pnode)
{
    if (pnode->pool)
        PoolUnref(pnode->pool);
    else
        FreePv(pnode);
}

// Short texts are copied here: the C library's copy is a call into another module under Wine.
static inline void CopyBytes(char* pchDst, const char* pchSrc, size_t cb)
{
    if (cb > 64) {
        memcpy(pchDst, pchSrc, cb);
        return;
    }
    for (size_t i = 0; i < cb; i++)
        pchDst[i] = pchSrc[i];
}

XmlNode* XmlNode::CreateIn(XmlPool* ppool, const char* szName)
{
    return ppool ? CreateIn(ppool, szName, strlen(szName)) : Create(szName);
}

// szName must have its terminator at szName[cchName]: the copy takes that byte along, and without
// a pool the length is ignored. The new node holds a reference on the pool, but is not linked to a
// parent.
XmlNode* XmlNode::CreateIn(XmlPool* ppool, const char* szName, size_t cchName)
{
    if (!ppool)
        return Create(szName);
    // A tree repeats a few names many times: a name the pool holds is shared, not copied.
    size_t iName = (cchName * 7 + (uint8_t)szName[0] * 3 + (cchName ? (uint8_t)szName[cchName - 1] : 0)) & 63;
    const char* szShared = ppool->rgszName[iName];
    if (szShared) {
        size_t i = 0;
        while (i < cchName && szShared[i] == szName[i])
            i++;
        // The second test refuses a stored name that merely begins with the wanted one, such as
        // "Lefty" for "Left".
        if (i < cchName || szShared[i] != 0)
            szShared = nullptr;
    }
    size_t cbName = szShared ? 0 : cchName + 1;
    // Node and name are one cut, so a failure leaves neither half-made, and a shared name adds no
    // bytes.
    auto* pnode = (XmlNode*)PvPoolCut(ppool, sizeof(XmlNode) + cbName, alignof(XmlNode));
    if (!pnode)
        return nullptr;
    memset(pnode, 0, sizeof(XmlNode));
    if (szShared) {
        pnode->name = const_cast<char*>(szShared);
    } else {
        pnode->name = reinterpret_cast<char*>(pnode + 1);
        CopyBytes(pnode->name, szName, cbName);
        ppool->rgszName[iName] = pnode->name;
    }
    pnode->pool = ppool;
    ppool->cRef++;
    return pnode;
}

// Copies cch bytes and adds a terminator. Text from a pool is freed with the pool, never by
// FreePv, so pass the same ppool to SetValueIn along with the result.
char* XmlNode::SzDupIn(XmlPool* ppool, const char* pch, size_t cch)
{
    if (!ppool)
        return cch < 0x7FFFFFFF ? SzDupRgch(pch, (int)cch) : nullptr;
    char* sz = (char*)PvPoolCut(ppool, cch + 1, 1);
    if (!sz)
        return nullptr;
    CopyBytes(sz, pch, cch);
    sz[cch] = 0;
    return sz;
}

XmlNode* XmlNode::AddAttrIn(XmlPool* ppool, const char* szName)
{
    return AddAttrIn(ppool, szName, strlen(szName));
}

// The holder is an ordinary node named "A" that is made with the first attribute. It has no
// parent, so Root called on an attribute stops at the holder and does not reach the document. A
// failed CreateIn passes through AppendChild as null.
XmlNode* XmlNode::AddAttrIn(XmlPool* ppool, const char* szName, size_t cchName)
{
    if (!attrs && !(attrs = CreateIn(ppool, "A", 1)))
        return nullptr;
    return attrs->AppendChild(CreateIn(ppool, szName, cchName));
}

// Frees the value unless it lies in a pool.
static void DropValue(XmlNode* pnode)
{
    if (!pnode->fValueInPool)
        FreePv(pnode->value);
    pnode->value = nullptr;
    pnode->fValueInPool = 0;
}

// Takes over sz without copying. ppool must be null for a heap string and the owning pool for
// pooled text, because DropValue later goes by that alone.
void XmlNode::SetValueIn(XmlPool* ppool, char* sz)
{
    DropValue(this);
    value = sz;
    fValueInPool = ppool != nullptr;
}

// ---- Building ----

// The name lives in the node's block: a tree read from a file costs one allocation less a node.
XmlNode* XmlNode::Create(const char* szName)
{
    if (!szName)
        szName = "";
    size_t cbName = strlen(szName) + 1;
    // Keeps the sum within the 32-bit size passed to the allocator.
    if (cbName > 0x7FFFFFFF - sizeof(XmlNode))
        return nullptr;
    auto* pnode = (XmlNode*)PvAllocCb((uint32_t)(sizeof(XmlNode) + cbName), false);
    if (!pnode)
        return nullptr;
    memset(pnode, 0, sizeof(XmlNode));
    pnode->name = reinterpret_cast<char*>(pnode + 1);
    memcpy(pnode->name, szName, cbName);
    return pnode;
}

// Takes ownership of pChild, which must be detached from any list, with next null, as Create and
// FRemoveChild leave it. Null is passed through, so a failed Create can be handed in directly.
XmlNode* XmlNode::AppendChild(XmlNode* pChild)
{
    if (!pChild)
        return nullptr;
    // lastChild is a shortcut that FRemoveChild clears. When it is null the list may still have
    // children, hence the walk to its end; the append then sets the shortcut again.
    if (lastChild) {
        lastChild->next = pChild;
    } else {
        XmlNode** pp = &firstChild;
        while (*pp)
            pp = &(*pp)->next;
        *pp = pChild;
        pChild->next = nullptr;
    }
    lastChild = pChild;
    pChild->parent = this;
    cChildren++;
    return pChild;
}

XmlNode* XmlNode::AddChild(const char* szName)
{
    return AppendChild(Create(szName));
}

// A null text leaves the value null while "" stores an empty one, and WriteNode ends the two
// differently: "/>" against " />". If the copy fails, nothing is added.
XmlNode* XmlNode::AddChildText(const char* szName, const char* szText)
{
    XmlNode* pnode = Create(szName);
    if (!pnode)
        return nullptr;
    if (szText && !(pnode->value = SzDup(szText))) {
        pnode->Delete();
        return nullptr;
    }
    return AppendChild(pnode);
}

XmlNode* XmlNode::AddChildInt(const char* szName, int32_t n)
{
    // "-2147483648" is the longest case and takes 12 bytes with its terminator.
    char sz[16];
    snprintf(sz, sizeof sz, "%d", n);
    return AddChildText(szName, sz);
}

XmlNode* XmlNode::AddChildChar(const char* szName, char ch)
{
    char sz[2] = {ch, 0};
    return AddChildText(szName, sz);
}

XmlNode* XmlNode::AddChildKeyCode(const char* szName, KeyCode kc)
{
    char sz[cbKeyCodeText];
    return AddChildText(szName, KeyCodeText(kc, sz));
}

// Unlinks the child without freeing it; the caller then owns it. The result is 0 when pChild is
// not in this list.
int XmlNode::FRemoveChild(XmlNode* pChild)
{
    // The removed child may be the last one, and a singly linked list does not give its
    // predecessor cheaply. AppendChild finds the end again when it needs it.
    lastChild = nullptr;
    for (XmlNode** pp = &firstChild; *pp; pp = &(*pp)->next) {
        if (*pp == pChild) {
            *pp = pChild->next;
            pChild->parent = nullptr;
            pChild->next = nullptr;
            cChildren--;
            return 1;
        }
    }
    return 0;
}

// Moves the node with its whole subtree to the end of the new parent's list. pParentNew must not
// be this node or lie below it: the parent links would form a ring and Root would never finish.
void XmlNode::MoveTo(XmlNode* pParentNew)
{
    if (parent)
        parent->FRemoveChild(this);
    pParentNew->AppendChild(this);
}

// Each MoveTo takes the first child off the other list, so the loop ends when that list is empty
// and the order is kept. pOther must be a different node, or its list would never run out.
void XmlNode::TakeChildren(XmlNode* pOther)
{
    while (XmlNode* pChild = pOther->firstChild)
        pChild->MoveTo(this);
}

// Frees everything below the node, its attributes and its value, but leaves the node's own block
// and its place in the parent's list to the caller. It recurses once per level of the tree. The
// name is null afterwards, so the node can no longer be searched for or written.
void XmlNode::FreeContents()
{
    XmlNode* pChild = firstChild;
    while (pChild) {
        // The next pointer lies in the child's block, which is gone after FreeNodeBlock.
        XmlNode* pNext = pChild->next;
        pChild->FreeContents();
        FreeNodeBlock(pChild);
        pChild = pNext;
    }
    firstChild = lastChild = nullptr;
    cChildren = 0;
    if (attrs) {
        attrs->FreeContents();
        FreeNodeBlock(attrs);
        attrs = nullptr;
    }
    DropValue(this);
    name = nullptr;   // it lies in the node's block or its pool
}

// Unlinks first, while the list is still whole, and frees the node's block last, since that may
// release the pool the node lies in.
void XmlNode::Delete()
{
    if (parent)
        parent->FRemoveChild(this);
    FreeContents();
    FreeNodeBlock(this);
}

// The copy is made before the old value is dropped, so sz may point into the node's present value.
// Null removes the value. The new text is on the heap even when the node is pooled.
void XmlNode::SetValue(const char* sz)
{
    char* szNew = nullptr;
    if (sz && !(szNew = SzDup(sz)))
        return;   // the old value stays
    SetValueIn(nullptr, szNew);
}

char* XmlNode::SetValueRange(const char* pchFirst, const char* pchLim)
{
    char* sz = SzDupRgch(pchFirst, (int)(pchLim - pchFirst));
    if (!sz)
        return nullptr;
    SetValueIn(nullptr, sz);
    return sz;
}

void XmlNode::AddComment(const char* sz)
{
    // WriteNode recognises a comment by the leading "!" of its name; an empty one is written as a
    // blank line.
    AddChildText("!--", sz ? sz : "");
}

// ---- Queries ----

XmlNode* XmlNode::FindChild(const char* szName) const
{
    for (XmlNode* p = firstChild; p; p = p->next)
        if (strcmp(p->name, szName) == 0)
            return p;
    return nullptr;
}

int XmlNode::CountChildren(const char* szName) const
{
    int c = 0;
    for (XmlNode* p = firstChild; p; p = p->next)
        c += strcmp(p->name, szName) == 0;
    return c;
}

// szBuf holds cch + 1 bytes; a null text copies as "".
static void CopyCut(char* szBuf, int cch, const char* sz)
{
    szBuf[0] = 0;
    if (!sz)
        return;
    SzAppendMax(szBuf, sz, cch);
    // A cut never leaves half a character behind, which a later write would store as is.
    size_t cb = strlen(szBuf);
    // Text remaining in sz at the cut means that it did not all fit. For the bytes 61 C3 A9 and
    // cch 2, the cut falls before A9, inside the character that starts at C3, so the result ends
    // after 61.
    if (sz[cb])
        szBuf[PchUtf8CharStart(sz + cb, sz) - sz] = 0;
}

void XmlNode::GetName(char* szBuf, int cch) const { CopyCut(szBuf, cch, name); }
void XmlNode::GetValue(char* szBuf, int cch) const { CopyCut(szBuf, cch, value); }

// *psz is set to "" when there is no value, and the null result is what tells that apart from an
// empty value.
char* XmlNode::GetValueDup(char** psz) const
{
    AssignSzCopy(psz, value ? value : "");
    return value ? *psz : nullptr;
}

int XmlNode::FGetValueEnum(int* pi, const char* const* rgszTable) const
{
    if (!value) {
        *pi = 0;
        return 0;
    }
    return FFindInNameTable(value, pi, rgszTable);
}

// ---- Attributes ----

int XmlNode::FAddAttr(const char* szName, const char* szText)
{
    if (!attrs && !(attrs = Create("A")))
        return 0;
    XmlNode* pattr = Create(szName);
    if (!pattr)
        return 0;
    if (szText && !(pattr->value = SzDup(szText))) {
        pattr->Delete();
        return 0;
    }
    attrs->AppendChild(pattr);
    return 1;
}

// Owns szValue from the call on, whatever the result: it is stored on success and freed on
// failure. It must be a heap string, as the new attribute is not marked as pooled.
int XmlNode::FAddAttrTake(const char* szName, char* szValue)
{
    XmlNode* pattr = (attrs || (attrs = Create("A"))) ? Create(szName) : nullptr;
    if (!pattr) {
        FreePv(szValue);
        return 0;
    }
    pattr->value = szValue;
    attrs->AppendChild(pattr);
    return 1;
}

int XmlNode::FAddAttrInt(const char* szName, int32_t n)
{
    char sz[16];
    snprintf(sz, sizeof sz, "%d", n);
    return FAddAttr(szName, sz);
}

int XmlNode::FAddAttrChar(const char* szName, char ch)
{
    char sz[2] = {ch, 0};
    return FAddAttr(szName, sz);
}

int XmlNode::FAddAttrKeyCode(const char* szName, KeyCode kc)
{
    char sz[cbKeyCodeText];
    return FAddAttr(szName, KeyCodeText(kc, sz));
}

int XmlNode::FAddAttrColor(const char* szName, COLORREF cr)
{
    char sz[8];
    return FAddAttr(szName, FormatHtmlColor(cr, sz));
}

int XmlNode::FAddAttrVersion(const char* szName, VersionWord ver)
{
    char sz[32];
    return FAddAttr(szName, SzFromVersionWord(ver, sz));
}

// i is not checked, so it must be a valid index of the table.
int XmlNode::FAddAttrEnum(const char* szName, int i, const char* const* rgszTable)
{
    return FAddAttr(szName, rgszTable[i]);
}

XmlNode* XmlNode::FindAttr(const char* szName) const
{
    return attrs ? attrs->FindChild(szName) : nullptr;
}

// szBuf needs cch + 1 bytes and is always terminated. An attribute without a value counts as found
// and gives "".
int XmlNode::FGetAttr(const char* szName, char* szBuf, int cch) const
{
    szBuf[0] = 0;
    XmlNode* pattr = FindAttr(szName);
    if (!pattr)
        return 0;
    CopyCut(szBuf, cch, pattr->value);
    return 1;
}

int XmlNode::FGetAttrDup(const char* szName, char** psz) const
{
    XmlNode* pattr = FindAttr(szName);
    AssignSzCopy(psz, pattr && pattr->value ? pattr->value : "");
    return pattr != nullptr;
}

// Lenient: "12px" reads as 12, and text that is no number, or a missing value, as 0. When the
// result is 0, *pn may or may not have been written, so it should not be used then.
int XmlNode::FGetAttrInt(const char* szName, int32_t* pn) const
{
    if (!attrs)
        return 0;
    XmlNode* pattr = FindAttr(szName);
    *pn = pattr && pattr->value ? (int32_t)strtol(pattr->value, nullptr, 10) : 0;
    return pattr != nullptr;
}

namespace {

// A whole decimal integer of 32 bits, as the writers write them.
bool FParseInt32(const char* sz, int32_t* pn)
{
    if (!sz)
        return false;
    bool fNeg = *sz == '-';
    if (*sz == '-' || *sz == '+')
        ++sz;
    if (!*sz)
        return false;
    int64_t n = 0;
    for (; *sz; ++sz) {
        if (*sz < '0' || *sz > '9')
            return false;
        n = n * 10 + (*sz - '0');
        // The limit is one above INT32_MAX so that the digits of -2147483648 get through; a
        // positive 2147483648 is refused after the sign is applied. Checking at each digit also
        // keeps n from overflowing on long input.
        if (n > 2147483648LL)
            return false;
    }
    n = fNeg ? -n : n;
    if (n > INT32_MAX)
        return false;
    *pn = static_cast<int32_t>(n);
    return true;
}

}  // namespace

// Has three results: 1 stored the number, 0 means no such attribute, and -1 means it was refused
// and logged. *pn changes only on 1. Since -1 counts as true in a condition, compare with 1. nKept
// serves the log message alone and should be the value the caller goes on using.
int XmlNode::ReadAttrIntChecked(const char* szName, int32_t nMin, int32_t nMax, bool (*pfnValid)(int32_t),
                                int32_t nKept, int32_t* pn) const
{
    const XmlNode* pattr = FindAttr(szName);
    if (!pattr)
        return 0;
    int32_t n = 0;
    // The range is tested before pfnValid, so that function sees no number outside nMin to nMax.
    if (FParseInt32(pattr->value, &n) && n >= nMin && n <= nMax && (!pfnValid || pfnValid(n))) {
        *pn = n;
        return 1;
    }
    char szFile[256];
    GetDocFileName(szFile);
    LogWarning("Setting refused in %s: %s %s=\"%.64s\"; it stays %d", szFile[0] ? szFile : "a document without a file",
               name ? name : "", szName, pattr->value ? pattr->value : "", (int)nKept);
    return -1;
}

// The default stands in for a missing attribute, not for a bad one: "abc" is found and gives 0.
int XmlNode::FGetAttrIntOr(const char* szName, int32_t* pn, int32_t nDefault) const
{
    if (FGetAttrInt(szName, pn))
        return 1;
    *pn = nDefault;
    return 0;
}

int32_t XmlNode::GetAttrIntOr(const char* szName, int32_t nDefault) const
{
    int32_t n;
    return FGetAttrIntOr(szName, &n, nDefault) ? n : nDefault;
}

int32_t XmlNode::GetAttrInt(const char* szName) const
{
    // Unlike FindAttr, the walk below passes over an attribute without a value and tries the next
    // of that name.
    if (!attrs)
        return 0;
    for (XmlNode* p = attrs->firstChild; p; p = p->next)
        if (strcmp(p->name, szName) == 0 && p->value)
            return (int32_t)strtol(p->value, nullptr, 10);
    return 0;
}

int XmlNode::FGetAttrChar(const char* szName, char* pch) const
{
    XmlNode* pattr = FindAttr(szName);
    if (!pattr)
        return 0;
    *pch = pattr->value ? pattr->value[0] : 0;
    return 1;
}

int XmlNode::FGetAttrKeyCode(const char* szName, KeyCode* pkc) const
{
    char sz[256];
    *pkc = 0;
    if (!FGetAttr(szName, sz, 255))
        return 0;
    *pkc = KeyCodeFromText(sz);
    return 1;
}

int XmlNode::FGetAttrColor(const char* szName, COLORREF* pcr) const
{
    char sz[256];
    if (!FGetAttr(szName, sz, 255))
        return 0;
    *pcr = ColorFromHtml(sz);
    return 1;
}

int XmlNode::FGetAttrVersion(const char* szName, VersionWord* pver) const
{
    char sz[256];
    // An attribute whose text is no version still returns 1, with 0 in *pver.
    int f = FGetAttr(szName, sz, 255);
    *pver = f ? VersionWordFromSz(sz) : 0;
    return f;
}

// A missing attribute leaves *pi as it was, but a name not in the table sets it to 0.
int XmlNode::FGetAttrEnum(const char* szName, int* pi, const char* const* rgszTable) const
{
    char sz[256];
    if (!FGetAttr(szName, sz, 255))
        return 0;
    return FFindInNameTable(sz, pi, rgszTable);
}

int XmlNode::FGetAttrEnumOr(const char* szName, int* pi, const char* const* rgszTable, int iDefault) const
{
    if (FGetAttrEnum(szName, pi, rgszTable))
        return 1;
    *pi = iDefault;
    return 0;
}

// Works on a copy because FGetAttrEnum writes 0 for an unknown name; this way *pi keeps its value
// in both failing cases.
int XmlNode::FGetAttrEnumKeep(const char* szName, int* pi, const char* const* rgszTable) const
{
    int i = *pi;
    if (FGetAttrEnum(szName, &i, rgszTable)) {
        *pi = i;
        return 1;
    }
    return 0;
}

// Changes an existing attribute and does not add a missing one. Null is stored as "". The copy is
// made first, so a failure keeps the old value.
int XmlNode::FSetAttr(const char* szName, const char* szText)
{
    XmlNode* pattr = FindAttr(szName);
    if (!pattr)
        return 0;
    char* sz = SzDup(szText ? szText : "");
    if (!sz)
        return 0;
    pattr->SetValueIn(nullptr, sz);
    return 1;
}

// The && chain stops at the first side that fails and returns 0; the element and the sides written
// so far stay in the tree.
int XmlNode::FAddRectElement(const char* szName, const RECT* prc)
{
    XmlNode* pnode = AddChild(szName);
    return pnode && pnode->FAddAttrInt("Left", prc->left) && pnode->FAddAttrInt("Top", prc->top)
           && pnode->FAddAttrInt("Right", prc->right) && pnode->FAddAttrInt("Bottom", prc->bottom);
}

// A side that is missing from the element reads as 0; *prc is untouched when the element itself is
// missing.
int XmlNode::FGetRectElement(const char* szName, RECT* prc) const
{
    XmlNode* pnode = FindChild(szName);
    if (!pnode)
        return 0;
    prc->left = pnode->GetAttrIntOr("Left", 0);
    prc->top = pnode->GetAttrIntOr("Top", 0);
    prc->right = pnode->GetAttrIntOr("Right", 0);
    prc->bottom = pnode->GetAttrIntOr("Bottom", 0);
    return 1;
}

int XmlNode::FAddXywhElement(const char* szName, const Xywh* pxywh)
{
    RECT rc;
    pxywh->ToRc(&rc);
    return FAddRectElement(szName, &rc);
}

int XmlNode::FGetXywhElement(const char* szName, Xywh* pxywh) const
{
    RECT rc;
    if (!FGetRectElement(szName, &rc))
        return 0;
    Rc(rc).ToXywh(pxywh);
    return 1;
}

namespace {
struct FontStyleAttr {
    uint8_t grf;
    const char* szName;
};
// Shared by the writer and the reader of fonts, so one row covers both directions. Reading goes by
// the presence of the attribute alone: bold="0" also switches bold on.
const FontStyleAttr rgfsa[] = {
    {grfFontBold, "bold"},
    {grfFontItalic, "italic"},
    {grfFontStrikeout, "strikethrough"},
    {grfFontUnderline, "underline"},
};
} // namespace

int XmlNode::FAddFontElement(const char* szName, const FontDesc* pfd)
{
    XmlNode* pnode = AddChild(szName);
    if (!pnode)
        return 0;
    // A description read from a damaged file may lack its terminator.
    char szFace[cbFontFace];
    memcpy(szFace, pfd->szFace, cbFontFace);
    szFace[cbFontFace - 1] = 0;
    if (!pnode->FAddAttr("name", szFace))
        return 0;
    for (const FontStyleAttr& fsa : rgfsa)
        if ((pfd->grfStyle & fsa.grf) && !pnode->FAddAttr(fsa.szName, "1"))
            return 0;
    return pnode->FAddAttrInt("psize", QuarterPointsToPoints(pfd->qpSize))
           && pnode->FAddAttrInt("fpfamily", pfd->bPitchFamily) && pnode->FAddAttrInt("charset", pfd->bCharSet);
}

int XmlNode::FGetFontElement(const char* szName, FontDesc* pfd) const
{
    XmlNode* pnode = FindChild(szName);
    if (!pnode)
        return 0;
    // Style bits are added one by one below and missing attributes leave their fields alone, so
    // the structure has to start empty.
    memset(pfd, 0, sizeof *pfd);
    pnode->FGetAttr("name", pfd->szFace, cbFontFace - 1);
    for (const FontStyleAttr& fsa : rgfsa)
        if (pnode->FindAttr(fsa.szName))
            pfd->grfStyle |= fsa.grf;
    int32_t n = 0;
    // Sizes are in quarter points: 36, or 9 points, applies when neither attribute is there. psize
    // holds points, so 12 becomes 48, and it takes precedence over qpsize, which holds quarters
    // already. The 64-bit type keeps n * 4 from overflowing; a psize of 20000 gives 80000 and is
    // limited to 65535.
    int64_t qp = 36;
    if (pnode->FGetAttrInt("psize", &n))
        qp = (int64_t)n * 4;
    else if (pnode->FGetAttrInt("qpsize", &n))
        qp = n;
    // The field holds 16 bits: a wild size in a hand-edited file is limited, not wrapped.
    pfd->qpSize = (uint16_t)(qp < 0 ? 0 : qp > 0xFFFF ? 0xFFFF : qp);
    pfd->bPitchFamily = (uint8_t)pnode->GetAttrIntOr("fpfamily", 0);
    pfd->bCharSet = (uint8_t)pnode->GetAttrIntOr("charset", 0);
    return 1;
}

// ---- Documents ----

XmlNode* XmlNode::Root()
{
    XmlNode* p = this;
    while (p->parent)
        p = p->parent;
    return p;
}

const XmlNode* XmlNode::Root() const
{
    return const_cast<XmlNode*>(this)->Root();
}

// Gives 0 when the root has no AppVer or its text is no version.
VersionWord XmlNode::GetDocAppVer() const
{
    VersionWord ver;
    Root()->FGetAttrVersion("AppVer", &ver);
    return ver;
}

int XmlNode::FGetDocVersions(VersionWord* pverApp, VersionWord* pverMinReader) const
{
    const XmlNode* proot = Root();
    // Both reads are made before the results are combined, so both outputs are set even when the
    // first attribute is missing.
    int fApp = proot->FGetAttrVersion("AppVer", pverApp);
    int fMin = proot->FGetAttrVersion("AppVerMinReader", pverMinReader);
    return fApp && fMin;
}

// The name is kept in the "file" attribute of a "$" child of the root, which WriteNode leaves out,
// so it stays in memory and is not saved. szBuf needs 256 bytes; it is "" when the result is null.
const char* XmlNode::GetDocFileName(char* szBuf) const
{
    szBuf[0] = 0;
    XmlNode* pdollar = Root()->FindChild("$");
    if (!pdollar || !pdollar->FGetAttr("file", szBuf, 255))
        return nullptr;
    return szBuf;
}

int XmlNode::FCheckDocVersion(const char* szRootName, const char* szKind, VersionWord verOldest) const
{
    const XmlNode* proot = Root();
    char szFile[256];
    GetDocFileName(szFile);
    VersionWord verApp, verMin;
    // The root's name and the presence of both versions come first, because verApp and verMin are
    // not set until FGetDocVersions has run. One failure raises one warning.
    if (strcmp(proot->name, szRootName) != 0 || !FGetDocVersions(&verApp, &verMin)) {
        AlertWarning(ercXmlNotValidFile, szFile, szKind);
        return 0;
    }
    // The file names the oldest program that may read it. A program at 2.01.0000 refuses a file
    // asking for 2.05.0000, whatever version wrote that file.
    if (VerProgram < verMin) {
        AlertWarning(ercXmlNewerVersion, szFile);
        return 0;
    }
    if (verApp < verOldest) {
        AlertWarning(ercXmlOlderVersion, szFile);
        return 0;
    }
    return 1;
}

void XmlNode::SetDocVersion(VersionWord verMinReader)
{
    XmlNode* proot = Root();
    proot->FAddAttrVersion("AppVer", VerProgram);
    proot->FAddAttrVersion("AppVerMinReader", verMinReader);
}

// ---- Writing ----

// The writer runs twice over the same code: once counting, once storing, so that PchWrite can
// write into a caller's buffer of exactly the measured size and never past it.
namespace {
struct XmlOut {
    // Stays at the start of the buffer; cb is the offset of the next byte in both runs.
    char* pch;   // null while counting
    // 64 bits, so that a tree whose text passes 2 GB is still measured correctly and CbWrite can
    // saturate.
    int64_t cb;  // bytes produced

    void Put(const char* p, int cch)
    {
        if (pch)
            memcpy(pch + cb, p, cch);
        cb += cch;
    }
    void Put(const char* sz) { Put(sz, (int)strlen(sz)); }
    void Indent(int depth)
    {
        if (depth > cIndentMax)
            depth = cIndentMax;
        for (int i = 0; i < depth; i++)
            Put("\t", 1);
    }
    // Copies unchanged stretches whole and breaks them at characters that need replacing: a<b goes
    // out as "a", "&lt;", "b". The terminator flushes the last stretch and is the way out of the
    // loop.
    void PutEscaped(const char* sz)
    {
        const char* pchRun = sz;
        for (const char* p = sz;; p++) {
            const char* szRep = nullptr;
            switch (*p) {
            case '"': szRep = "&quot;"; break;
            case '&': szRep = "&amp;"; break;
            case '\'': szRep = "&apos;"; break;
            case '<': szRep = "&lt;"; break;
            case '>': szRep = "&gt;"; break;
            case 0: Put(pchRun, (int)(p - pchRun)); return;
            }
            if (szRep) {
                Put(pchRun, (int)(p - pchRun));
                Put(szRep);
                pchRun = p + 1;
            }
        }
    }
};
}

// Names starting with "$" are not written, so an element with no other children must close itself
// rather than open an empty body.
static bool FHasWritableChildren(const XmlNode* pnode)
{
    for (const XmlNode* p = pnode->firstChild; p; p = p->next)
        if (p->name[0] != '$')
            return true;
    return false;
}

// A null value writes the bare name, an empty one writes the name with ="".
static void PutAttr(XmlOut* pout, const XmlNode* pattr)
{
    pout->Put(pattr->name);
    if (pattr->value) {
        pout->Put("=\"", 2);
        pout->PutEscaped(pattr->value);
        pout->Put("\"", 1);
    }
}

// "]]>" cannot stand inside one section: it is split so that "]]" ends one section and ">"
// begins the next; the reader joins adjacent sections again.
static void PutCdata(XmlOut* pout, const char* pch, const char* pchLim)
{
    pout->Put("<![CDATA[");
    const char* pchRun = pch;
    // Comparing pointers this way keeps the three-character look within the range, which need not
    // end in a terminator. For a]]>b the output is <![CDATA[a]]]]><![CDATA[>b]]>.
    for (; pch + 3 <= pchLim; pch++) {
        if (pch[0] == ']' && pch[1] == ']' && pch[2] == '>') {
            pout->Put(pchRun, (int)(pch - pchRun) + 2);
            pout->Put("]]><![CDATA[");
            pchRun = pch + 2;
        }
    }
    pout->Put(pchRun, (int)(pchLim - pchRun));
    pout->Put("]]>");
}

static bool FBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// Blanks at the ends of a value would be taken for layout and cut by the reader: they go as
// character references.
static void PutBlankRefs(XmlOut* pout, const char* pch, const char* pchLim)
{
    // Whatever is not a space, tab or line feed goes out as a carriage return, so the range must
    // hold blanks alone.
    for (; pch < pchLim; pch++)
        pout->Put(*pch == ' ' ? "&#32;" : *pch == '\t' ? "&#9;" : *pch == '\n' ? "&#10;" : "&#13;");
}

// Splits the value into leading blanks, core and trailing blanks. The blanks stay outside the
// CDATA section because references are not resolved inside one: a space before a<b gives
// &#32;<![CDATA[a<b]]>. A value of blanks alone is written whole by the first PutBlankRefs, and
// the second gets an empty range.
static void PutValue(XmlOut* pout, const char* sz)
{
    const char* pchLim = sz + strlen(sz);
    const char* pchFirst = sz;
    while (pchFirst < pchLim && FBlank(*pchFirst))
        pchFirst++;
    const char* pchEnd = pchLim;
    while (pchEnd > pchFirst && FBlank(pchEnd[-1]))
        pchEnd--;
    PutBlankRefs(pout, sz, pchFirst);
    if (pchEnd > pchFirst) {
        bool fMarkup = false;
        for (const char* p = pchFirst; p < pchEnd; p++)
            fMarkup |= *p == '<' || *p == '>' || *p == '&';
        if (fMarkup)
            PutCdata(pout, pchFirst, pchEnd);
        else
            pout->Put(pchFirst, (int)(pchEnd - pchFirst));
    }
    PutBlankRefs(pout, pchEnd, pchLim);
}

// A comment may not hold its own end: "-->" goes out as "-- >".
static void PutComment(XmlOut* pout, const char* sz)
{
    // Going on at pch + 2 leaves the ">" for the next stretch: a-->b becomes a-- >b.
    for (const char* pch; (pch = strstr(sz, "-->")) != nullptr; sz = pch + 2) {
        pout->Put(sz, (int)(pch - sz) + 2);
        pout->Put(" ", 1);
    }
    pout->Put(sz);
}

// Writes one node and everything below it. The output must depend on the tree and depth alone,
// since the counting and the storing run have to produce the same bytes.
static void WriteNode(const XmlNode* pnode, int depth, XmlOut* pout)
{
    // The first character of the name picks the kind: "$" nodes are skipped with their subtree,
    // "!" nodes are comments or blank lines, and the rest are elements.
    const char* szName = pnode->name;
    if (szName[0] == '$')
        return;
    if (szName[0] == '!') {
        if (pnode->value && pnode->value[0]) {
            pout->Indent(depth);
            pout->Put("<", 1);
            pout->Put(szName);
            pout->Put(" ", 1);
            PutComment(pout, pnode->value);
            pout->Put(" -->\r\n");
        } else {
            pout->Put("\r\n", 2);
        }
        return;
    }
    bool fChildren = FHasWritableChildren(pnode);
    pout->Indent(depth);
    pout->Put("<", 1);
    pout->Put(szName);
    if (pnode->attrs) {
        int cAttrs = 0;
        // Estimates the length of the attributes on one line, to choose the layout and nothing
        // else. Left="10" counts 4 + 2 + 3 = 9, the 3 being the equals sign and two quotes; a
        // quote inside a value counts 6, as it is written &quot;.
        int64_t cchWidth = 0;
        for (const XmlNode* pattr = pnode->attrs->firstChild; pattr; pattr = pattr->next) {
            cAttrs++;
            if (!pattr->name[0])
                continue;
            cchWidth += strlen(pattr->name);
            if (pattr->value) {
                for (const char* p = pattr->value; *p; p++)
                    cchWidth += *p == '"' ? 6 : 1;
                cchWidth += 3;
            } else {
                cchWidth += 1;
            }
        }
        // One attribute to a line when the element has children to show, has more than four
        // attributes or would reach 60 characters; otherwise they share the line of the tag.
        if (fChildren || cAttrs > 4 || cchWidth >= 60) {
            for (const XmlNode* pattr = pnode->attrs->firstChild; pattr; pattr = pattr->next) {
                pout->Put("\r\n", 2);
                pout->Indent(depth + 1);
                PutAttr(pout, pattr);
            }
            pout->Put("\r\n", 2);
            pout->Indent(depth + 1);
        } else if (cAttrs) {
            for (const XmlNode* pattr = pnode->attrs->firstChild; pattr; pattr = pattr->next) {
                pout->Put(" ", 1);
                PutAttr(pout, pattr);
            }
            pout->Put(" ", 1);
        }
    }
    // A value takes precedence: the return below means that the children of such an element are
    // not written.
    if (pnode->value) {
        const char* szValue = pnode->value;
        if (szValue[0]) {
            pout->Put(">", 1);
            PutValue(pout, szValue);
            pout->Put("</", 2);
            pout->Put(szName);
            pout->Put(">\r\n", 3);
        } else {
            pout->Put(" />\r\n");
        }
        return;
    }
    if (!fChildren) {
        pout->Put("/>\r\n");
        return;
    }
    pout->Put(">\r\n", 3);
    for (const XmlNode* p = pnode->firstChild; p; p = p->next)
        WriteNode(p, depth + 1, pout);
    pout->Indent(depth);
    pout->Put("</", 2);
    pout->Put(szName);
    pout->Put(">\r\n", 3);
}

// Gives the exact number of bytes PchWrite will store for the same depth, as long as the tree is
// not changed in between.
int XmlNode::CbWrite(int depth) const
{
    XmlOut out{nullptr, 0};
    WriteNode(this, depth, &out);
    return out.cb > INT32_MAX ? INT32_MAX : (int)out.cb;
}

// pch must have room for CbWrite(depth) bytes. No terminator is added; the result points just past
// the last byte, so more text can follow there.
char* XmlNode::PchWrite(int depth, char* pch) const
{
    XmlOut out{pch, 0};
    WriteNode(this, depth, &out);
    return pch + out.cb;
}

static const char szXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

int XmlNode::FWriteFile(const char* szPath) const
{
    // Leaves the string's terminator out of the file.
    int64_t cbDecl = sizeof szXmlDeclaration - 1;
    // CbWrite saturates at INT32_MAX, which is refused here too.
    int64_t cbText = cbDecl + CbWrite(0);
    if (cbText > 0x7FFFFF00) {
        ErcRaise(__FILE__, __LINE__, ercFileTooLarge);
        return 0;
    }
    // The whole text is built in memory before the file is touched, so running out of memory here
    // does not affect the file on disk.
    char* pchText = (char*)PvAllocNoZero((uint32_t)cbText);
    if (!pchText)
        return 0;
    memcpy(pchText, szXmlDeclaration, cbDecl);
    PchWrite(0, pchText + cbDecl);

    // Beside the target first, then in its place in one step: a failure at any point leaves
    // the old file whole.
    int f = FWriteFileSafely(szPath, [&](Fn fn) { return FWriteFn(fn, pchText, (uint32_t)cbText); });
    FreePv(pchText);
    return f;
}
