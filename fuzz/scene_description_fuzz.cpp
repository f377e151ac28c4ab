// Any bytes as a scene's description give a description or a reason, never a crash, an
// exception or an undefined read; what is read holds to the rules it was checked by.

#include "content/scene_description.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    auto parsed = vesko::content::parseSceneDescription(json);
    if (const auto* description = std::get_if<vesko::content::SceneDescription>(&parsed)) {
        if (description->name.empty() || description->name.size() > 64 || description->title.empty())
            std::abort();
        for (const auto& view : description->menuViews) {
            if (view.name.empty() || view.title.empty())
                std::abort();
        }
    } else if (std::get<std::string>(parsed).empty()) {
        std::abort(); // a refusal always says why
    }
    return 0;
}
