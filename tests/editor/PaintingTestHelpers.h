#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace painting_helpers
{
    /** Paints a component, children included, into a new transparent ARGB image of its size. */
    inline juce::Image paintToImage (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()),
                           juce::jmax (1, component.getHeight()), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    /** A pixel as stored (premultiplied ARGB), so exact comparisons are not blurred by rounding. */
    inline juce::PixelARGB storedPixel (const juce::Image& image, int x, int y)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
    }

    inline juce::uint32 storedArgb (const juce::Image& image, int x, int y)
    {
        return storedPixel (image, x, y).getNativeARGB();
    }

    /** What a solid fill of `colour` leaves on a transparent pixel it fully covers. */
    inline juce::uint32 storedArgb (juce::Colour colour)
    {
        return colour.getPixelARGB().getNativeARGB();
    }

    inline juce::uint8 alphaAt (const juce::Image& image, int x, int y)
    {
        return storedPixel (image, x, y).getAlpha();
    }

    /** A single-channel image's value at a pixel. */
    inline juce::uint8 channelAt (const juce::Image& image, int x, int y)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return *data.getPixelPointer (x, y);
    }

    /** The address of an image's pixels: stays the same while the image is reused in place. */
    inline const void* pixelStorage (const juce::Image& image)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return data.data;
    }

    inline bool isFullyTransparent (const juce::Image& image)
    {
        for (auto y = 0; y < image.getHeight(); ++y)
            for (auto x = 0; x < image.getWidth(); ++x)
                if (storedArgb (image, x, y) != 0)
                    return false;

        return true;
    }

    inline bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (auto y = 0; y < a.getHeight(); ++y)
            for (auto x = 0; x < a.getWidth(); ++x)
                if (storedArgb (a, x, y) != storedArgb (b, x, y))
                    return false;

        return true;
    }

    /**
        Counts the repaint requests a component makes. The framework hands every repaint of a
        visible component to its cached image before passing it on to the parent or the window, so
        this sees exactly what a window would be asked to redraw. Install it with
        `component.setCachedComponentImage (new RepaintRecorder())` (the component owns it); while
        installed it replaces the component's painting, so paint the component without it.
    */
    class RepaintRecorder : public juce::CachedComponentImage
    {
    public:
        void paint (juce::Graphics&) override {}

        bool invalidateAll() override
        {
            ++wholeComponentRequests;
            return true;
        }

        bool invalidate (const juce::Rectangle<int>&) override
        {
            ++partialRequests;
            return true;
        }

        void releaseResources() override {}

        int requests() const { return wholeComponentRequests + partialRequests; }

        int wholeComponentRequests = 0;
        int partialRequests = 0;
    };

    /** Installs a recorder on a component, makes it visible (an invisible component never asks to be
        repainted) and returns the recorder with its counts at zero. */
    inline RepaintRecorder& recordRepaints (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder();
        component.setCachedComponentImage (recorder);
        component.setVisible (true);
        recorder->wholeComponentRequests = recorder->partialRequests = 0;
        return *recorder;
    }
} // namespace painting_helpers
