/*
 * Fills a parameter block with the catalogue defaults, entry by entry.
 */
#include "ParamBlock.h"

#include "ParamCatalogue.h"

ParamBlock defaultParamBlock()
{
    ParamBlock block {};
    for (const auto& spec : fxCatalogue().entries())
        setBlockValue (block, spec.blockOffset, spec.defaultValue);
    return block;
}
