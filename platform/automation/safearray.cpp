/*
 * Implements the SAFEARRAY functions over two heap blocks per array: one holds an 8-byte prefix
 * with the element VARTYPE, then the descriptor and its bounds; the other holds the zero-filled
 * elements. Bounds are stored in reverse of the order given to SafeArrayCreate, and
 * SafeArrayGetLBound, SafeArrayGetUBound, SafeArrayPtrOfIndex and SafeArrayCopy reverse them back.
 * Strings, interface pointers and variants are deep-copied and released through CopyElement and
 * FreeElement, while other types are copied bytewise. The lock count is checked by
 * SafeArrayDestroy and SafeArrayUnlock.
 */
#include "platform/automation/safearray.h"

#include <cstdlib>
#include <cstring>
#include "platform/automation/unknown.h"

namespace {

constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// The element type lives in front of the descriptor, as on the platform.
constexpr std::size_t kPrefix = 8;

// Zero marks an unsupported type, which SafeArrayCreate refuses.
ULONG ElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_R8:
    case VT_DATE:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(IUnknown *);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// Every array is marked as carrying its VARTYPE; strings, interfaces and variants also get the
// flag for their owned element kind.
USHORT FeaturesOf(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR:
        return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_DISPATCH:
        return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_UNKNOWN:
        return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_VARIANT:
        return FADF_HAVEVARTYPE | FADF_VARIANT;
    default:
        return FADF_HAVEVARTYPE;
    }
}

// Reads the prefix in front of the descriptor, so it is meaningful only for arrays made by
// SafeArrayCreate. memcpy avoids relying on the prefix's alignment.
VARTYPE TypeOf(const SAFEARRAY *array)
{
    VARTYPE vt;
    std::memcpy(&vt, reinterpret_cast<const unsigned char *>(array) - kPrefix, sizeof(vt));
    return vt;
}

// Element count, or false when it passes the byte cap.
bool CountElements(UINT dims, const SAFEARRAYBOUND *bounds, ULONG elementSize, std::size_t *count)
{
    // A zero-length dimension makes the count 0 and turns off the check for later dimensions.
    // Otherwise the cap is divided by the element size and the running product rather than
    // multiplied out. For example, with 8-byte elements and dimensions of 1000 and 1000, the
    // second step tests 1000 > kMaxArrayBytes / 8 / 1000.
    std::size_t n = 1;
    for (UINT i = 0; i < dims; ++i) {
        if (bounds[i].cElements == 0) {
            n = 0;
            continue;
        }
        if (n != 0 && bounds[i].cElements > kMaxArrayBytes / elementSize / n)
            return false;
        n *= bounds[i].cElements;
    }
    *count = n;
    return true;
}

// Releases what the element owns and nulls the slot, so freeing the same element again does
// nothing; plain values need no work.
void FreeElement(VARTYPE vt, void *element)
{
    switch (vt) {
    case VT_BSTR: {
        BSTR *s = static_cast<BSTR *>(element);
        SysFreeString(*s);
        *s = nullptr;
        break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown **p = static_cast<IUnknown **>(element);
        if (*p)
            (*p)->Release();
        *p = nullptr;
        break;
    }
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT *>(element));
        break;
    default:
        break;
    }
}

// Copies `from` (in the array's storage form) into the empty element `to`.
HRESULT CopyElement(VARTYPE vt, ULONG size, void *to, const void *from)
{
    switch (vt) {
    case VT_BSTR: {
        BSTR s = *static_cast<BSTR const *>(from);
        BSTR copy = nullptr;
        if (s) {
            copy = SysAllocStringLen(s, SysStringLen(s));
            if (!copy)
                return E_OUTOFMEMORY;
        }
        *static_cast<BSTR *>(to) = copy;
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown *p = *static_cast<IUnknown *const *>(from);
        if (p)
            p->AddRef();
        *static_cast<IUnknown **>(to) = p;
        return S_OK;
    }
    case VT_VARIANT:
        // VariantCopy needs an initialised target, and `to` is raw storage.
        VariantInit(static_cast<VARIANT *>(to));
        return VariantCopy(static_cast<VARIANT *>(to), static_cast<const VARIANT *>(from));
    default:
        std::memcpy(to, from, size);
        return S_OK;
    }
}

// The trailing bounds, read through a pointer: the declared array has one entry, the block cDims.
const SAFEARRAYBOUND *Bounds(const SAFEARRAY *array) { return array->rgsabound; }

// Flat index times element size, with no bounds check; callers pass validated indices.
unsigned char *ElementAt(SAFEARRAY *array, std::size_t index)
{
    return static_cast<unsigned char *>(array->pvData) + index * array->cbElements;
}

}  // namespace

// Fails with null for an unsupported type, zero or too many dimensions, a size past the cap, or
// failed allocation.
SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND *bounds)
{
    ULONG size = ElementSize(vt);
    if (size == 0 || dims == 0 || dims > kMaxArrayDims || !bounds)
        return nullptr;
    std::size_t count = 0;
    if (!CountElements(dims, bounds, size, &count))
        return nullptr;
    // Prefix, plus the descriptor up to its bounds, plus one bound per dimension.
    std::size_t header = kPrefix + offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND);
    auto *block = static_cast<unsigned char *>(std::calloc(1, header));
    if (!block)
        return nullptr;
    // At least one element is allocated, so pvData is non-null even for an empty array.
    void *data = std::calloc(count ? count : 1, size);
    if (!data) {
        std::free(block);
        return nullptr;
    }
    std::memcpy(block, &vt, sizeof(vt));
    auto *array = reinterpret_cast<SAFEARRAY *>(block + kPrefix);
    array->cDims = static_cast<USHORT>(dims);
    array->fFeatures = FeaturesOf(vt);
    array->cbElements = size;
    array->pvData = data;
    SAFEARRAYBOUND *stored = array->rgsabound;
    for (UINT i = 0; i < dims; ++i)
        stored[i] = bounds[dims - 1 - i];
    return array;
}

SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

// A null array is accepted; a locked array is refused. Each element is released before both blocks
// are freed, and the descriptor pointer minus the prefix is the start of its block.
HRESULT SafeArrayDestroy(SAFEARRAY *array)
{
    if (!array)
        return S_OK;
    if (array->cLocks)
        return DISP_E_ARRAYISLOCKED;
    VARTYPE vt = TypeOf(array);
    std::size_t count = qs::automation::ArrayElementCount(array);
    for (std::size_t i = 0; i < count; ++i)
        FreeElement(vt, ElementAt(array, i));
    std::free(array->pvData);
    std::free(reinterpret_cast<unsigned char *>(array) - kPrefix);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY *array) { return array ? array->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY *array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY *array, VARTYPE *vt)
{
    if (!array || !vt)
        return E_INVALIDARG;
    *vt = TypeOf(array);
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY *array, UINT dim, LONG *bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    *bound = Bounds(array)[array->cDims - dim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY *array, UINT dim, LONG *bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND &b = Bounds(array)[array->cDims - dim];
    *bound = static_cast<LONG>(static_cast<std::int64_t>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY *array)
{
    if (!array)
        return E_INVALIDARG;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY *array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY *array, void **data)
{
    if (!array || !data)
        return E_INVALIDARG;
    // Data access counts as a lock, which is why SafeArrayUnaccessData is just SafeArrayUnlock.
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY *array) { return SafeArrayUnlock(array); }

// Indices come in creation order, and the first varies fastest. For dimensions {2,3}, indices
// (1,2) give cell 1 + 2*2 = 5; an index outside its range gives DISP_E_BADINDEX.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY *array, const LONG *indices, void **element)
{
    if (!array || !indices || !element)
        return E_INVALIDARG;
    std::size_t cell = 0;
    std::size_t stride = 1;
    for (UINT d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND &b = Bounds(array)[array->cDims - 1 - d];
        std::int64_t offset = static_cast<std::int64_t>(indices[d]) - b.lLbound;
        if (offset < 0 || offset >= static_cast<std::int64_t>(b.cElements))
            return DISP_E_BADINDEX;
        cell += static_cast<std::size_t>(offset) * stride;
        stride *= b.cElements;
    }
    *element = ElementAt(array, cell);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY *array, const LONG *indices, void *value)
{
    if (!value)
        return E_INVALIDARG;
    void *element = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(hr))
        return hr;
    // `value` receives its own copy (a new string, an added reference or a copied variant) that
    // the caller must release.
    return CopyElement(TypeOf(array), array->cbElements, value, element);
}

HRESULT SafeArrayPutElement(SAFEARRAY *array, const LONG *indices, const void *value)
{
    void *element = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(hr))
        return hr;
    VARTYPE vt = TypeOf(array);
    // Texts and objects are passed as the value itself, everything else through a pointer.
    const void *from = value;
    if (vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN)
        from = &value;
    else if (!value)
        return E_INVALIDARG;
    // The new value is copied into scratch space first, so a failed copy leaves the old element
    // untouched; VARIANT is the largest element size ElementSize allows.
    unsigned char fresh[sizeof(VARIANT)];
    hr = CopyElement(vt, array->cbElements, fresh, from);
    if (FAILED(hr))
        return hr;
    // The old element is released only once the copy has succeeded.
    FreeElement(vt, element);
    std::memcpy(element, fresh, array->cbElements);
    return S_OK;
}

// A null source gives a null copy and S_OK. Bounds are read back in creation order, so
// SafeArrayCreate's reversal reproduces the same layout. If an element copy fails, the partial
// copy is destroyed; its remaining elements are still zero.
HRESULT SafeArrayCopy(SAFEARRAY *array, SAFEARRAY **copy)
{
    if (!copy)
        return E_INVALIDARG;
    *copy = nullptr;
    if (!array)
        return S_OK;
    VARTYPE vt = TypeOf(array);
    SAFEARRAYBOUND bounds[kMaxArrayDims];
    for (UINT i = 0; i < array->cDims; ++i)
        bounds[i] = Bounds(array)[array->cDims - 1 - i];
    SAFEARRAY *out = SafeArrayCreate(vt, array->cDims, bounds);
    if (!out)
        return E_OUTOFMEMORY;
    std::size_t count = qs::automation::ArrayElementCount(array);
    for (std::size_t i = 0; i < count; ++i) {
        HRESULT hr = CopyElement(vt, array->cbElements, ElementAt(out, i), ElementAt(array, i));
        if (FAILED(hr)) {
            SafeArrayDestroy(out);
            return hr;
        }
    }
    *copy = out;
    return S_OK;
}

namespace qs::automation {

// Product of every dimension's element count, in any order; 0 for a null array or any empty
// dimension.
std::size_t ArrayElementCount(const SAFEARRAY *array)
{
    if (!array)
        return 0;
    std::size_t n = 1;
    for (UINT i = 0; i < array->cDims; ++i)
        n *= Bounds(array)[i].cElements;
    return n;
}

}  // namespace qs::automation
