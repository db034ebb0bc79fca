/*
 * Turns the page's preset requests into file operations and keeps two settings that can be
 * exchanged, with enough of both written into the saved state to bring them back. handle picks the
 * operation and answers with a list read afresh from the folder; save takes its bytes from the
 * shell's writeState, while load and ab push values back through applySettings. load and ab take
 * the shell's settings lock before the desk's own, and call applySettings with the desk's lock
 * free. Vectors of values run in the order of the definition's params, so an index means the same
 * setting throughout.
 */
#include "PresetDesk.h"

#include "ShellProcessor.h"

namespace zu
{

namespace
{
    // These names are stored in saved states: after a change to one, readFrom would no longer find
    // that value in states written before.
    const juce::Identifier userAttribute{ "user" };
    const juce::Identifier abAttribute{ "ab" };
    const juce::Identifier otherAttribute{ "abOther" };
    const juce::Identifier otherProgramAttribute{ "abProg" };
    const juce::Identifier otherUserAttribute{ "abUser" };
    const juce::Identifier presetAttribute{ "preset" }; // marks a state written as a preset file

    // Bounds how much of the stored text valuesFromText parses; a setting named only beyond it
    // keeps its default.
    constexpr int maxOtherTextLength = 4000;
} // namespace

// Without a plug-in code the identity stays empty, and its empty class ID is what makes enabled()
// false.
PresetDesk::PresetDesk (ShellProcessor& p) : shell (p)
{
    const auto& d = p.getDefinition();
    if (d.pluginCode.isNotEmpty())
        who = { d.vendorName, d.productName,
                presetfiles::componentClassId (presetfiles::fourCharCode (d.manufacturerCode),
                                               presetfiles::fourCharCode (d.pluginCode)),
                d.stateType };
}

// Trims as nameProblem does, so the name that was checked is the name that reaches the disk.
juce::File PresetDesk::fileFor (const juce::String& name) const
{
    const auto folder = presetfiles::folderFor (who);
    // Only a name that passed nameProblem reaches here: no separator, no leading dot.
    return folder == juce::File() ? juce::File() : folder.getChildFile (name.trim() + ".vstpreset");
}

std::vector<float> PresetDesk::currentValues() const
{
    // The shell fills the vector through a bare pointer, so it must have its full size before the
    // call.
    std::vector<float> v (shell.getDefinition().params.size());
    shell.readParameterValues (v.data());
    return v;
}

// Keys the values by parameter id; the shorter of the two lists ends the loop, so a short vector
// leaves the last ids out.
juce::var PresetDesk::valuesAsObject (const std::vector<float>& values) const
{
    const auto& params = shell.getDefinition().params;
    auto* o = new juce::DynamicObject();
    for (size_t i = 0; i < params.size() && i < values.size(); ++i)
        o->setProperty (params[i].id, (double) values[i]);
    // The var takes shared ownership of the object, which is freed with the last var that refers
    // to it.
    return juce::var (o);
}

juce::String PresetDesk::valuesAsText (const std::vector<float>& values) const
{
    const auto& params = shell.getDefinition().params;
    juce::StringArray words;
    // Six decimals: an id "gain" at 0.25 gives "gain=0.250000". An id must hold neither a space
    // nor "=", because valuesFromText splits at both.
    for (size_t i = 0; i < params.size() && i < values.size(); ++i)
        words.add (params[i].id + "=" + juce::String (values[i], 6));
    return words.joinIntoString (" ");
}

// "id=value" words as valuesAsText writes them; a setting missing or not a finite number keeps its
// default, an unknown id is ignored, every value is held in its range.
std::vector<float> PresetDesk::valuesFromText (const juce::String& text) const
{
    const auto& params = shell.getDefinition().params;
    std::vector<float> v;
    // Starting from the defaults gives a full vector whatever the text holds.
    for (const auto& p : params)
        v.push_back (p.def);

    juce::StringArray words;
    words.addTokens (text.substring (0, maxOtherTextLength), " ", {});
    for (const auto& w : words)
    {
        const auto id = w.upToFirstOccurrenceOf ("=", false, false);
        const auto number = w.fromFirstOccurrenceOf ("=", false, false);
        // The character test drops words such as "nan" and "inf"; a number with a huge exponent
        // can still pass it, which is why isfinite is asked below.
        if (number.isEmpty() || ! number.containsOnly ("0123456789+-.eE") || number.length() > 24)
            continue;
        const auto x = number.getDoubleValue();
        // A repeated id overwrites the earlier value: "gain=0.2 gain=0.5" ends at 0.5, if the
        // range allows it.
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].id == id && std::isfinite (x))
                v[i] = juce::jlimit (params[i].min, params[i].max, (float) x);
    }
    return v;
}

// Builds the common part of each reply: names from the folder, the active preset, its values when
// known, and the folder's path.
juce::var PresetDesk::answer (const juce::String& op)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("op", op);
    juce::Array<juce::var> names;
    for (const auto& n : presetfiles::list (presetfiles::folderFor (who)))
        names.add (n);
    o->setProperty ("names", names);
    const juce::ScopedLock l (lock);
    o->setProperty ("user", userName);
    // After a state load only the name is known, so the values are fetched from the file at the
    // first answer. If that fails they stay empty, the reply has no "values", and the next answer
    // tries again.
    if (userName.isNotEmpty() && userValues.empty())
    {
        const auto l = presetfiles::load (who, fileFor (userName), shell.getDefinition().params);
        userValues = l.values;
    }
    if (userName.isNotEmpty() && ! userValues.empty())
        o->setProperty ("values", valuesAsObject (userValues));
    o->setProperty ("folder", presetfiles::folderFor (who).getFullPathName());
    return juce::var (o);
}

juce::var PresetDesk::describe() { return answer ("list"); }

// The lock is taken only around the desk's own fields, never while parameters change: a host may
// hold its own lock while it asks for the state (writeTo) and while it hears of a change.
juce::var PresetDesk::handle (const juce::var& request)
{
    const auto op = request.getProperty ("op", {}).toString();
    const auto name = request.getProperty ("name", {}).toString().trim();
    const auto to = request.getProperty ("to", {}).toString().trim();
    // Only a real boolean true replaces a file; the text "true" or the number 1 counts as false.
    const bool replace =
        request.getProperty ("replace", false).isBool() && (bool) request.getProperty ("replace", false);

    // Made before the operation, this reply serves errors and questions; a success is answered
    // with a fresh one, since the list may have changed.
    auto reply = answer (op);
    auto* o = reply.getDynamicObject();
    juce::String error;

    if (op != "list" && presetfiles::folderFor (who) == juce::File())
        error = "Presets cannot be kept: HOME does not name a folder.";
    else if (op == "save")
        error = save (name, replace, *o);
    else if (op == "load")
        error = load (name);
    else if (op == "rename")
        error = rename (name, to, replace, *o);
    else if (op == "delete")
    {
        const auto problem = presetfiles::nameProblem (name);
        const auto file = problem.isEmpty() ? fileFor (name) : juce::File();
        // The order matters: a refused name never becomes a path, and the deletion itself happens
        // in the next condition, so the branch after it runs only once the file is gone.
        if (problem.isNotEmpty() || ! file.existsAsFile())
            error = "There is no preset called \"" + name + "\".";
        else if (! file.deleteFile())
            error = "The preset \"" + name + "\" cannot be deleted.";
        else if (const juce::ScopedLock l (lock); userName == name)
        {
            // The lock from the condition is still held here, so the name cannot change between
            // the comparison and the clearing. The parameters keep their values.
            userName = {};
            userValues.clear();
        }
    }
    else if (op == "reveal")
    {
        const auto folder = presetfiles::folderFor (who);
        // Before the first save there may be no folder yet, and the file manager needs one to
        // open.
        folder.createDirectory();
        const auto file = presetfiles::nameProblem (name).isEmpty() ? fileFor (name) : juce::File();
        o->setProperty ("path", file.existsAsFile() ? file.getFullPathName() : folder.getFullPathName());
        // The file manager on the folder, started without a shell so that no path is read as a command.
        if (request.getProperty ("open", false).isBool() && (bool) request.getProperty ("open", false))
        {
            fileManager.isRunning(); // reaps the one started before, once it has ended
            // The flags 0 ask for no capture of the program's output, since nothing here reads it.
            fileManager.start (juce::StringArray{ "xdg-open", folder.getFullPathName() }, 0);
        }
    }
    else if (op != "list")
        return {};

    if (error == "ask")
        return reply; // the question is in the reply already
    if (error.isNotEmpty())
    {
        o->setProperty ("error", error);
        return reply;
    }
    auto fresh = answer (op);
    // The path was put into the first reply only, so it is carried over.
    if (auto* path = o->getProperties().getVarPointer ("path"))
        fresh.getDynamicObject()->setProperty ("path", *path);
    fresh.getDynamicObject()->setProperty ("done", true);
    return fresh;
}

// Returns an empty string on success, "ask" when the page must decide, or a sentence for the user;
// rename follows the same scheme.
juce::String PresetDesk::save (const juce::String& name, bool replace, juce::DynamicObject& reply)
{
    if (const auto problem = presetfiles::nameProblem (name); problem.isNotEmpty())
        return problem;

    juce::MemoryBlock state;
    shell.writeState (state, name);
    const auto error = presetfiles::writeAtomically (fileFor (name), presetfiles::encode (who, name, state), replace);

    if (error == "exists")
    {
        // The same request sent again with replace true gets past this point.
        reply.setProperty ("ask", "replace");
        reply.setProperty ("name", name);
        return "ask";
    }
    if (error.isNotEmpty())
        return "The preset \"" + name + "\" cannot be saved: " + error + ".";

    const juce::ScopedLock l (lock);
    userName = name;
    userValues = currentValues();
    return {};
}

juce::String PresetDesk::load (const juce::String& name)
{
    if (presetfiles::nameProblem (name).isNotEmpty())
        return "There is no preset called \"" + name + "\".";
    // The file is read and checked completely before any parameter moves, which is what lets the
    // error say that nothing was changed.
    const auto l = presetfiles::load (who, fileFor (name), shell.getDefinition().params);
    if (l.error.isNotEmpty())
        return "The preset \"" + name + "\" cannot be loaded: " + l.error + ". Nothing was changed.";

    // The settings and the desk's fields as one change against a state load.
    const juce::ScopedLock settings (shell.getSettingsLock());
    shell.applySettings (l.values);
    const juce::ScopedLock sl (lock);
    userName = name;
    userValues = l.values;
    return {};
}

juce::String PresetDesk::rename (const juce::String& name, const juce::String& to, bool replace,
                                 juce::DynamicObject& reply)
{
    const auto from = presetfiles::nameProblem (name).isEmpty() ? fileFor (name) : juce::File();
    if (! from.existsAsFile())
        return "There is no preset called \"" + name + "\".";
    // The new name is checked before fileFor makes a path of it.
    if (const auto problem = presetfiles::nameProblem (to); problem.isNotEmpty())
        return problem;

    const auto error = presetfiles::renameFile (from, fileFor (to), replace);
    if (error == "exists")
    {
        reply.setProperty ("ask", "replace");
        reply.setProperty ("name", name);
        reply.setProperty ("to", to);
        return "ask";
    }
    if (error.isNotEmpty())
        return "The preset \"" + name + "\" cannot be renamed: " + error + ".";
    const juce::ScopedLock l (lock);
    // Only the active preset's name follows the file; its values stay, because renaming leaves the
    // contents alone.
    if (userName == name)
        userName = to;
    return {};
}

// Exchanges or copies the shown and the hidden setting. Say one parameter is 0.2 with A shown: the
// first "B" stores 0.2 as hidden and shows 0.2. Moved to 0.7, then "A": 0.2 goes to the parameters
// and 0.7 becomes the hidden value of B.
void PresetDesk::ab (const juce::String& what)
{
    if (! juce::StringArray{ "A", "B", "AtoB", "BtoA" }.contains (what))
        return;
    // The switch as one change against a state load (the settings' lock before the desk's).
    const juce::ScopedLock settings (shell.getSettingsLock());
    // Taken before any field changes, since the shown setting lives in the parameters and nowhere
    // in the desk.
    const auto current = currentValues();
    const int program = shell.getCurrentProgram();
    std::vector<float> shownNext; // what the parameters take, if anything
    int programNext = program;
    {
        const juce::ScopedLock l (lock);
        if (other.empty())
        {
            other = current; // B starts as a copy of A
            otherProgram = program;
            otherUser = userName;
        }

        const bool toB = what == "B", toA = what == "A";
        // Asking for the side that already shows changes nothing.
        if ((toB && ! bShown) || (toA && bShown))
        {
            shownNext = other;
            programNext = otherProgram;
            // The names change sides together with the values, so each setting keeps the preset it
            // came from.
            std::swap (userName, otherUser);
            other = current;
            otherProgram = program;
            bShown = toB;
            // These belonged to the previous name; emptied, they make answer read the new preset's
            // file.
            userValues.clear();
        }
        else if ((what == "AtoB" && ! bShown) || (what == "BtoA" && bShown))
        {
            other = current; // the shown one onto the hidden one
            otherProgram = program;
            otherUser = userName;
        }
        else if (what == "AtoB" || what == "BtoA")
        {
            // bShown stays as it is: with A shown, "BtoA" moves the parameters to B's values and A
            // is still the one showing.
            shownNext = other; // the hidden one onto the shown one
            programNext = otherProgram;
            userName = otherUser;
            userValues.clear();
        }
    }
    if (! shownNext.empty())
    {
        // The desk's lock was released with the block above, so a host that reacts to the changes
        // by asking for the state can get through writeTo.
        shell.applySettings (shownNext);
        // Only the number is stored; no program is loaded, because the setting may have been
        // edited away from its program.
        shell.currentProgram.store (programNext);
    }
}

bool PresetDesk::showsB() const
{
    const juce::ScopedLock l (lock);
    return bShown;
}

juce::String PresetDesk::userPreset() const
{
    const juce::ScopedLock l (lock);
    return userName;
}

// Concerns the shown setting only: the hidden one keeps its otherUser.
void PresetDesk::forgetUserPreset()
{
    const juce::ScopedLock l (lock);
    userName = {};
    userValues.clear();
}

void PresetDesk::writeTo (juce::ValueTree& tree, const juce::String& asPreset) const
{
    const juce::ScopedLock l (lock);
    // The tree may still carry attributes from an earlier state. Those not written again below
    // would otherwise survive, such as an "ab" of B after a return to A.
    for (const auto& a :
         { userAttribute, abAttribute, otherAttribute, otherProgramAttribute, otherUserAttribute, presetAttribute })
        tree.removeProperty (a, nullptr);

    if (! enabled())
        return;

    if (asPreset.isNotEmpty())
    {
        // A and B stay out of a preset, and the marker tells readFrom to leave the current ones
        // alone.
        tree.setProperty (userAttribute, asPreset, nullptr);
        tree.setProperty (presetAttribute, 1, nullptr);
        return;
    }

    if (userName.isNotEmpty())
        tree.setProperty (userAttribute, userName, nullptr);
    if (bShown)
        tree.setProperty (abAttribute, "B", nullptr);
    // An empty vector means that A and B were never used; readFrom restores that from the missing
    // attribute.
    if (! other.empty())
    {
        tree.setProperty (otherAttribute, valuesAsText (other), nullptr);
        tree.setProperty (otherProgramAttribute, otherProgram, nullptr);
        if (otherUser.isNotEmpty())
            tree.setProperty (otherUserAttribute, otherUser, nullptr);
    }
}

void PresetDesk::readFrom (const juce::ValueTree& tree)
{
    const juce::ScopedLock l (lock);
    if (! enabled())
        return;

    const auto name = tree.getProperty (userAttribute).toString();
    // A missing attribute reads as empty text, which nameProblem refuses, so no preset is active
    // then. The check also keeps a name from the state from becoming a path outside the folder.
    userName = presetfiles::nameProblem (name).isEmpty() ? name.trim() : juce::String();
    userValues.clear();

    if (tree.hasProperty (presetAttribute))
        return; // a preset file a host loaded: A and B stay

    // Anything but "B", a missing attribute included, means A.
    bShown = tree.getProperty (abAttribute).toString() == "B";
    other.clear();
    otherUser = {};
    otherProgram = 0;
    if (tree.hasProperty (otherAttribute))
    {
        other = valuesFromText (tree.getProperty (otherAttribute).toString());
        const auto program = tree.getProperty (otherProgramAttribute).toString();
        const int count = (int) shell.getDefinition().presets.size();
        // The number must index an existing program: with 12 presets "11" is kept, while "12" or
        // "-1" leaves 0.
        if (program.containsOnly ("0123456789") && program.length() <= 4 &&
            juce::isPositiveAndBelow (program.getIntValue(), count))
            otherProgram = program.getIntValue();
        const auto user = tree.getProperty (otherUserAttribute).toString();
        if (presetfiles::nameProblem (user).isEmpty())
            otherUser = user.trim();
    }
}

} // namespace zu
