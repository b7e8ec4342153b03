#include "convert_routines.h"

alignas(8) const mmx_constant_table mmx_constants = {
    0x00FFFFFF00FFFFFFull,  // mmx_mask_888
    0x000000F8000000F8ull,  // mmx_mask_blue5
    0x0000FC000000FC00ull,  // mmx_mask_green6
    0x00F8000000F80000ull,  // mmx_mask_red5
    0x00F800F800F800F8ull,  // mmx_mask_blue_red5
    0x0000F8000000F800ull,  // mmx_mask_green5
    0x2000000820000008ull,  // mmx_mul_rgb555: blue x 0x0008, red x 0x2000
    0x0008200000082000ull,  // mmx_mul_bgr555: blue x 0x2000, red x 0x0008
};
