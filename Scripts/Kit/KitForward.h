#pragma once

// The kit's widgets that other assemblies hold by pointer, declared for headers that need no more than
// their names.

namespace Kiru
{
class UIButton;
class UIElement;
class UIGrid;
class UIInput;
class UILabel;
class UIPlainSprite;
class UIProgress;
class UIScroller;
class UISpriteWidget;
class UITextLog;
class UITextureWidget;
}  // namespace Kiru
