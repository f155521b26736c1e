// The LV2 entry point's rewriting of a host's integer options into 32-bit atom:Int.

#include "lv2/LV2IntegerOptions.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The tests live in a namespace of their own so that their fixture can carry the suite's name, the
// tested class's, which they reach as ::LV2IntegerOptions.
namespace LV2IntegerOptionsTests
{
    namespace
    {
        /** A host's URID map: each new URI gets the next number. */
        struct UridMap
        {
            std::vector<std::string> uris;
            // The handle is this object's own address, so a copied or moved map would still lead
            // to the old one.
            LV2_URID_Map feature { this, map };

            LV2_URID operator() (const char* uri) { return map (this, uri); }

            // The number is the URI's position plus one, so the first gets 1 and 0 is left free,
            // which LV2 reserves for "no URID". Asking again for a known URI returns the same
            // number, as hosts must.
            static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
            {
                auto& uris = static_cast<UridMap*> (handle)->uris;
                for (std::size_t i = 0; i < uris.size(); ++i)
                    if (uris[i] == uri)
                        return (LV2_URID)(i + 1);

                uris.emplace_back (uri);
                return (LV2_URID)uris.size();
            }
        };

        /** What a host passes: the URID map, one option list and the bounded-block-length flag. */
        struct HostFeatures
        {
            // The options' values are only pointed to, so the variables behind them must outlive
            // this object.
            HostFeatures (UridMap& map, std::vector<LV2_Options_Option> optionList)
                : options (std::move (optionList))
            {
                // The entry with a null value ends the list. It has to be added before data() is
                // taken below, because growing the vector may move its storage.
                options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
                mapFeature.data = &map.feature;
                optionsFeature.data = options.data();
            }

            // `list` points at the members: never copied or moved.
            HostFeatures (const HostFeatures&) = delete;
            HostFeatures& operator= (const HostFeatures&) = delete;

            std::vector<LV2_Options_Option> options;
            LV2_Feature mapFeature { LV2_URID__map, nullptr };
            LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
            LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            const LV2_Feature* list[4] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        };

        // Returns the first option with this key from the options feature, or null when the
        // feature or the key is absent. Both walks rely on their terminators: a null feature
        // pointer and an option with a null value.
        const LV2_Options_Option* findOption (const LV2_Feature* const* features, LV2_URID key)
        {
            for (auto* feature = features; *feature != nullptr; ++feature)
                if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) == 0)
                    for (auto* option = static_cast<const LV2_Options_Option*> ((*feature)->data);
                         option->value != nullptr; ++option)
                        if (option->key == key)
                            return option;

            return nullptr;
        }

        class LV2IntegerOptions : public ::testing::Test
        {
        protected:
            UridMap urids;
            // Members are initialised in the order they are declared, so urids must stay above
            // these. The calls number the URIs from 1 (atom:Int) to 5 (the sample rate).
            const LV2_URID intType = urids (LV2_ATOM__Int);
            const LV2_URID longType = urids (LV2_ATOM__Long);
            const LV2_URID floatType = urids (LV2_ATOM__Float);
            const LV2_URID maxBlock = urids (LV2_BUF_SIZE__maxBlockLength);
            const LV2_URID sampleRate = urids (LV2_PARAMETERS__sampleRate);
        };
    } // namespace

    TEST_F (LV2IntegerOptions, EveryIntegerWidthArrivesAsA32BitInt)
    {
        std::int32_t int32Value = 2048;
        // Two to the power of 40 lies well outside the 32-bit range in both directions, so these
        // two values have to be clamped rather than cut to their low half.
        std::int64_t int64Value = 4096, hugeValue = std::int64_t (1) << 40,
                     negativeHuge = -(std::int64_t (1) << 40);

        // type and size are what the host claims, and value points to storage of exactly that
        // size, so a 4-byte case must point to the 32-bit variable.
        struct Case
        {
            const char* what;
            LV2_URID type;
            std::uint32_t size;
            const void* value;
            std::int32_t expected;
        };

        const Case cases[] = {
            { "atom:Int of 8 bytes (Audacity)", intType, 8, &int64Value, 4096 },
            { "atom:Long of 8 bytes", longType, 8, &int64Value, 4096 },
            { "atom:Long of 4 bytes", longType, 4, &int32Value, 2048 },
            { "atom:Long above 32 bits, clamped", longType, 8, &hugeValue,
              std::numeric_limits<std::int32_t>::max() },
            { "atom:Int below 32 bits, clamped", intType, 8, &negativeHuge,
              std::numeric_limits<std::int32_t>::min() },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            float rate = 48000.0f;
            // A float option goes along ahead of the block length, to show that only the integer
            // is rewritten and counted.
            HostFeatures features { urids,
                                    { { LV2_OPTIONS_INSTANCE, 0, sampleRate, sizeof (float), floatType,
                                        &rate },
                                      { LV2_OPTIONS_INSTANCE, 0, maxBlock, c.size, c.type, c.value } } };

            // The leading :: is needed: inside a TEST_F body the plain name means the fixture.
            const ::LV2IntegerOptions normalised { features.list };
            EXPECT_EQ (normalised.getNumRewritten(), 1);
            // A rewrite must yield a list of its own, as the host's is const and stays as it was.
            ASSERT_NE (normalised.get(), features.list);

            const auto* block = findOption (normalised.get(), maxBlock);
            ASSERT_NE (block, nullptr);
            EXPECT_EQ (block->type, intType);
            // Checked with ASSERT before the value is read through a 32-bit pointer: a value of
            // another size must not be read that way.
            ASSERT_EQ (block->size, sizeof (std::int32_t));
            EXPECT_EQ (*static_cast<const std::int32_t*> (block->value), c.expected);

            // Everything else is passed on as the host gave it.
            const auto* rateOption = findOption (normalised.get(), sampleRate);
            ASSERT_NE (rateOption, nullptr);
            // Compares addresses, not numbers: the option still points at the host's own variable.
            EXPECT_EQ (rateOption->value, &rate);
            // Slots 0 and 2 hold the host's own feature pointers. Slot 1, the options feature, is
            // the one that is replaced, so it is not compared here. The closing null has to
            // survive too, or a reader would run past the end.
            EXPECT_EQ (normalised.get()[0], &features.mapFeature);
            EXPECT_EQ (normalised.get()[2], &features.boundedFeature);
            EXPECT_EQ (normalised.get()[3], nullptr);
        }
    }

    TEST_F (LV2IntegerOptions, HostFeaturesPassUnchangedWhenNothingNeedsOrAllowsRewriting)
    {
        std::int32_t int32Value = 512;
        std::int16_t oddWidth = 512;

        // Already 32-bit, or a width that is no integer the framework knows: nothing to rewrite.
        HostFeatures plain { urids, { { LV2_OPTIONS_INSTANCE, 0, maxBlock, 4, intType, &int32Value } } };
        HostFeatures odd { urids, { { LV2_OPTIONS_INSTANCE, 0, maxBlock, 2, intType, &oddWidth } } };

        // A list longer than the copy can hold is left to the framework as it is.
        std::int64_t int64Value = 512;
        // HostFeatures adds its terminator to these, which makes maxOptions + 1 entries. Each is
        // an 8-byte integer that would be rewritten in a shorter list, so the length alone decides
        // this case.
        std::vector<LV2_Options_Option> many (::LV2IntegerOptions::maxOptions,
                                              { LV2_OPTIONS_INSTANCE, 0, maxBlock, 8, intType, &int64Value });
        HostFeatures tooMany { urids, many };

        // No URID map: the types cannot be known.
        HostFeatures noMap { urids, { { LV2_OPTIONS_INSTANCE, 0, maxBlock, 8, intType, &int64Value } } };
        // The bounded-block-length flag takes the map's place and slot 2 becomes the end, leaving
        // a well-formed list of two features.
        noMap.list[0] = &noMap.boundedFeature;
        noMap.list[2] = nullptr;

        // The loop goes over pointers because HostFeatures cannot be copied.
        for (auto* features : { &plain, &odd, &tooMany, &noMap })
        {
            const ::LV2IntegerOptions normalised { features->list };
            // The very same pointer comes back, not merely a list with equal contents.
            EXPECT_EQ (normalised.get(), features->list);
            EXPECT_EQ (normalised.getNumRewritten(), 0);
        }

        // A host may pass no feature list at all; null goes in and null comes out.
        const ::LV2IntegerOptions none { nullptr };
        EXPECT_EQ (none.get(), nullptr);
    }

} // namespace LV2IntegerOptionsTests
