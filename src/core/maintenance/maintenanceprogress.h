#pragma once

#include <QtGlobal>

namespace kolvane {

// What a long maintenance run shows while it works: the stage, a bar and a counter of what it
// found so far. The GUI answers with its progress window (whose Cancel sets isCancelled), the CLI
// with nothing.
class MaintenanceProgress
{
public:
    enum class Stage {
        CheckingFiles,  // testing archived files one by one
        ComparingFiles, // grouping candidates (hashing file contents, or tag values)
        CollectingData, // reading what the comparison needs (file sizes and tag bounds)
    };

    virtual ~MaintenanceProgress() = default;
    virtual void begin(Stage stage, qint64 maximum)
    {
        Q_UNUSED(stage);
        Q_UNUSED(maximum);
    }
    virtual void advance(qint64 position, qint64 found)
    {
        Q_UNUSED(position);
        Q_UNUSED(found);
    }
    virtual void end() {}
    virtual bool isCancelled() const { return false; }
};

} // namespace kolvane
