/*
 * Sends rendered blocks to a WAV or a FLAC, picked once from the ending of the output's name. The
 * WAV sink passes its calls on to WavWriter; the FLAC sink sets JUCE's encoder on a small stream
 * that forwards writes and seeks to the OutputFile. That stream keeps its own position and
 * remembers a failed write, so that later calls can report it. The FLAC sink only refers to the
 * OutputFile, which must outlive it.
 */
#include "SoundSink.h"

#include "CodecFormats.h"
#include "WavWriter.h"

namespace tape
{

namespace
{
    constexpr int flacCompression = 5; // libFLAC's default level

    class WavSink : public SoundSink
    {
    public:
        WavSink (OutputFile& out, int channels, SampleBits b) : writer (out, channels, b), bits (b) {}

        bool begin (double sampleRate, juce::int64 frames) override { return writer.writeHeader (sampleRate, frames); }
        bool write (const juce::AudioBuffer<float>& block, int frames) override { return writer.write (block, frames); }
        bool finish() override { return writer.finish(); }
        juce::String describe() const override
        {
            return bits == SampleBits::float32 ? "32-bit float WAV"
                   : bits == SampleBits::int16 ? "16-bit WAV"
                                               : "24-bit WAV";
        }

    private:
        WavWriter writer;
        const SampleBits bits;
    };

    // The output file as the stream JUCE's FLAC writer writes and seeks in.
    class OutputStreamOnFile : public juce::OutputStream
    {
    public:
        explicit OutputStreamOnFile (OutputFile& f) : file (f) {}

        void flush() override {}
        // The position changes only once the seek has succeeded, so a refused seek leaves
        // getPosition() as it was.
        bool setPosition (juce::int64 p) override { return file.seek (p) && (position = p) >= 0; }
        juce::int64 getPosition() override { return position; }
        bool write (const void* data, size_t n) override
        {
            const bool ok = file.write (static_cast<const char*> (data), n);
            position += ok ? (juce::int64) n : 0;
            // Stays set after the first failure: FlacSink looks at it once the encoder has run,
            // and a later good write must not hide an earlier loss.
            failed = failed || ! ok;
            return ok;
        }

        bool failed = false;

    private:
        OutputFile& file;
        juce::int64 position = 0;
    };

    class FlacSink : public SoundSink
    {
    public:
        FlacSink (OutputFile& out, int c, int b) : file (out), channels (c), bits (b) {}

        bool begin (double sampleRate, juce::int64) override
        {
            stream = new OutputStreamOnFile (file);
            writer.reset (
                makeFlacFormat()->createWriterFor (stream, sampleRate, (unsigned) channels, bits, {}, flacCompression));
            // JUCE's writer owns the stream only if it could be made; otherwise it is still ours
            // to delete. write() and finish() use both pointers unchecked, so they need a begin()
            // that returned true.
            if (writer == nullptr)
                delete stream;
            return writer != nullptr;
        }

        bool write (const juce::AudioBuffer<float>& block, int frames) override
        {
            return writer->writeFromAudioSampleBuffer (block, 0, frames) && ! stream->failed;
        }

        bool finish() override
        {
            // Read before the reset, which deletes the stream along with the writer. Closing
            // writes to the file too, so the file's own error is asked for afterwards.
            const bool ok = ! stream->failed;
            writer.reset(); // ends the encoding and writes the finished header at the start
            return ok && file.error().isEmpty();
        }

        juce::String describe() const override { return juce::String (bits) + "-bit FLAC"; }

    private:
        OutputFile& file;
        const int channels, bits;
        OutputStreamOnFile* stream = nullptr; // owned by the writer
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };
} // namespace

std::unique_ptr<SoundSink> SoundSink::make (const juce::String& path, OutputFile& output, int channels,
                                            std::optional<SampleBits> bits, juce::String& error)
{
    if (path.endsWithIgnoreCase (".flac"))
    {
        // `error` must come in empty, since the return below takes any text in it as a refusal.
        if (! output.canGoBack())
            error = "FLAC is written to files only (its header is completed last); use WAV for a pipe or a device";
        else if (bits == SampleBits::float32)
            error = "--bits 32f is for WAV; FLAC holds 16 or 24-bit samples";
        // With no depth asked for, a FLAC gets 24 bits, where a WAV gets 32-bit float.
        return error.isEmpty() ? std::make_unique<FlacSink> (output, channels, bits == SampleBits::int16 ? 16 : 24)
                               : nullptr;
    }
    for (const auto* other : { ".aif", ".aiff", ".aifc", ".ogg", ".oga", ".mp3", ".opus", ".m4a" })
        if (path.endsWithIgnoreCase (other))
        {
            error = "renders are written as WAV (.wav) or FLAC (.flac), not " + juce::String (other).substring (1);
            return nullptr;
        }
    // Names with any other ending, or none, come here and get a WAV.
    return std::make_unique<WavSink> (output, channels, bits.value_or (SampleBits::float32));
}

} // namespace tape
