// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

class WorkFolder;

// What a run leaves behind when it is killed (SIGKILL, power loss) and how the next run clears it. Only names the
// run itself makes are ever removed: nothing else in the work folder, the frame folder or the video's folder is
// touched.
namespace RunDebris {

// A frame "image<N>.jpg", the end frame's black picture "image_1.jpg", or a temporary name the converter or the
// frame sizer writes such a file under before renaming it into place.
bool isFrameFileName(const QString& name);
// ".video-<hex>.mp4", the name a video has while the encoder writes it.
bool isPartialVideoName(const QString& name);

// Removes every frame file (see isFrameFileName) from the frame folder, calling yield now and then.
void removeFrames(const WorkFolder& frames, const std::function<void()>& yield = {});
// Removes the run's marker, script, log, encoder progress file, output link and frame pipe from the work folder.
void removeWorkFiles(const WorkFolder& root);
// Removes partial videos of this user from folder that are older than minimumAgeSeconds and that no process has
// open: those of a run that did not end. A partial video a run is writing is always open.
void removeStalePartialVideos(const QString& folder, int minimumAgeSeconds = 10);

} // namespace RunDebris
