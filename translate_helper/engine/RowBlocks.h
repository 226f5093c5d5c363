// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace qrv::mt {

// Walks rows [0, rows) in whole blocks of N rows, then one by one: calls
// block.template operator()<N>(first) for each whole block and
// block.template operator()<1>(row) for each row left over. The kernels give
// a block of rows to code that keeps one running sum per row in registers,
// so the block size is a compile-time constant.
template <std::size_t N, typename Block>
inline void forEachRowBlock(std::size_t rows, Block&& block)
{
    std::size_t r = 0;
    for (; r + N <= rows; r += N)
        block.template operator()<N>(r);
    for (; r < rows; ++r)
        block.template operator()<1>(r);
}

} // namespace qrv::mt
