/*
 * Keeps the list of tags whose data has a known byte order, and turns a tag into its place in that
 * list by a linear search. The place itself is what the resource reader passes to ByteSwapper, so
 * reordering or removing an entry would convert later types by the wrong rule.
 */
#include "engine/readers/resources/resource_tags.h"

// Eighteen rows of six make the 108 entries. The size comes from kAppResTypeCount, so adding a tag
// means raising that count, and the final 0 must stay last because the search stops there.
const OSType gl_AppResType[kAppResTypeCount + 1] = {
    FourCC("nrct"), FourCC("SLDS"), FourCC("FSKT"), FourCC("FSVG"), FourCC("FSPG"), FourCC("PLOC"),
    FourCC("PTRP"), FourCC("NEWP"), FourCC("PGIN"), FourCC("ARPL"), FourCC("PBDF"), FourCC("RECS"),
    FourCC("RECC"), FourCC("ENCV"), FourCC("SCRE"), FourCC("FHUF"), FourCC("FENC"), FourCC("PST2"),
    FourCC("LITP"), FourCC("LITE"), FourCC("BLKS"), FourCC("BLKC"), FourCC("BIWP"), FourCC("FSEP"),
    FourCC("FSMX"), FourCC("SVSF"), FourCC("ANNO"), FourCC("FLOT"), FourCC("FLO2"), FourCC("IPAR"),
    FourCC("ITEM"), FourCC("PCOL"), FourCC("EMAP"), FourCC("PPIC"), FourCC("P3BS"), FourCC("P3BB"),
    FourCC("P3PC"), FourCC("P3P8"), FourCC("X3IN"), FourCC("FSBI"), FourCC("FSPI"), FourCC("FSRI"),
    FourCC("SESP"), FourCC("FSRA"), FourCC("P3BP"), FourCC("NOTE"), FourCC("P3PA"), FourCC("SCDA"),
    FourCC("WEAV"), FourCC("FSWI"), FourCC("SESP"), FourCC("FSCM"), FourCC("P3IN"), FourCC("UNPR"),
    FourCC("RULR"), FourCC("GUID"), FourCC("SHPF"), FourCC("P5RE"), FourCC("PGFL"), FourCC("P5LB"),
    FourCC("PFKY"), FourCC("MASK"), FourCC("INET"), FourCC("PICH"), FourCC("PLYT"), FourCC("PGDF"),
    FourCC("P6RD"), FourCC("STRK"), FourCC("BCVG"), FourCC("TRSL"), FourCC("BTST"), FourCC("WCPS"),
    FourCC("PGPS"), FourCC("FSVE"), FourCC("SKPS"), FourCC("PSTS"), FourCC("PRTS"), FourCC("BLSE"),
    FourCC("DDSS"), FourCC("ThSz"), FourCC("MRUB"), FourCC("SCKD"), FourCC("SCKT"), FourCC("SCKS"),
    FourCC("CBID"), FourCC("ABOU"), FourCC("SPLA"), FourCC("WELC"), FourCC("PDTA"), FourCC("ENVM"),
    FourCC("PICT"), FourCC("SBBD"), FourCC("SBBC"), FourCC("LONG"), FourCC("PNGf"), FourCC("BMP "),
    FourCC("SIZE"), FourCC("RETP"), FourCC("LIPR"), FourCC("GRST"), FourCC("GGPS"), FourCC("LGPS"),
    FourCC("UPPS"), FourCC("PLIB"), FourCC("SAPS"), FourCC("TJPG"), FourCC("NTEU"), FourCC("ANOU"),
    0};

// FourCC("FSKT") gives 2 and FourCC("PCOL") gives 31; FourCC("WRAP") runs to the terminator and
// gives -1.
int app_res_type_index(OSType tag) {
  if (tag == 0) return -1;
  for (int i = 0; gl_AppResType[i] != 0; ++i)
    if (gl_AppResType[i] == tag) return i;
  return -1;
}
