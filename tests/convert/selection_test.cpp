#include <gtest/gtest.h>

#include "zelvo_convert.h"

namespace {

TEST(RequestConverter, ServedCodesGiveTheirConverter) {
    const struct {
        int32_t code;
        zelvo_converter converter;
    } served[] = {
        {0x0008, zelvo_convert_32_to_32_rgb888}, {0x1008, zelvo_convert_32_to_32_bgr888},
        {0x0003, zelvo_convert_32_to_24_rgb888}, {0x1003, zelvo_convert_32_to_24_bgr888},
        {0x0005, zelvo_convert_32_to_16_rgb565}, {0x1005, zelvo_convert_32_to_16_bgr565},
        {0x0010, zelvo_convert_32_to_16_rgb555}, {0x1010, zelvo_convert_32_to_16_bgr555},
    };
    for (const auto& s : served) {
        EXPECT_EQ(zelvo_request_converter(s.code), s.converter) << std::hex << s.code;
        EXPECT_EQ(zelvo_request_converter(s.code), zelvo_request_converter(s.code)) << std::hex << s.code;
        // The whole code is compared: one more bit makes it unserved.
        for (int bit : {5, 13, 16, 31})
            EXPECT_EQ(zelvo_request_converter(static_cast<int32_t>(s.code | (1u << bit))), nullptr)
                << std::hex << s.code << " with bit " << std::dec << bit;
    }
}

TEST(RequestConverter, OtherCodesGiveNull) {
    for (int32_t code : {0x0000, 0x0001, 0x0002, 0x0004, 0x1000, 0x2008, 0x3010, 0x0018, -1})
        EXPECT_EQ(zelvo_request_converter(code), nullptr) << std::hex << code;
}

}  // namespace
