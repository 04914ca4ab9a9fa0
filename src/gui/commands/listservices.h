#pragma once

namespace kolvane::gui {

struct CollectionServices;
struct TagEditServices;
struct ViewContext;

// The lists' ways to the tag editor and the mass update: the context's editTags and modifyTags
// run those dialogs over `services` (which must outlive the context).
void provideTagEditing(ViewContext &context, const TagEditServices &services);

// The lists' add-to-collection menus over the collections of `services` (which must outlive the
// context); the collection windows get `services` itself.
void provideCollections(ViewContext &context, const CollectionServices &services);

} // namespace kolvane::gui
