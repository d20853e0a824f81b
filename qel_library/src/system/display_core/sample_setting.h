#ifndef QELIMPL_SAMPLE_SETTING_H
#define QELIMPL_SAMPLE_SETTING_H

namespace QELImpl {

// The samples per pixel a display context asks EGL for: 4 where value is
// null or empty, else 0, 2, 4 or 8 as given. Throws Exception naming
// QEL_SAMPLES and the values it takes for anything else.
int parseSampleSetting(const char* value);

// The process's setting, QEL_SAMPLES, read at the first call and kept.
int sampleSetting();

} // namespace QELImpl

#endif
