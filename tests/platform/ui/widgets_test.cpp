/*
 * Exercises texts, images, animators and the widget tree through a canvas with no window or engine
 * behind it. Most checks set fields on a widget, then let the canvas lay out, update or build its
 * draw list, and compare the resulting quads, vertices or animated values with figures worked out
 * by hand. Expected areas come from summing the triangles of the draw list. The translator for
 * texts and the log echo are process-wide, so the tests that change them set them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/engine/log.h"
#include "platform/ui/animator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace ks {
namespace {

/// Area covered by a draw list's triangles, in window pixels.
float coveredArea(const UiDrawList& list) {
    float area = 0;
    // The i + 2 bound admits whole triangles only, and an empty list gives an area of 0.
    for (size_t i = 0; i + 2 < list.indices.size(); i += 3) {
        Vec2 a = list.vertices[list.indices[i]].position, b = list.vertices[list.indices[i + 1]].position,
             c = list.vertices[list.indices[i + 2]].position;
        // Half the absolute cross product of two edges, so winding does not matter. Corners (0,0),
        // (200,0), (200,100) give |200 * 100 - 200 * 0| / 2 = 10000. Overlapping triangles are
        // counted twice, so shapes measured this way must not overlap themselves.
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
}

TEST(TextTest, TextBecomesGlyphQuadsSampledFromTheFontAtlas) {
    Canvas canvas;
    auto& label = canvas.root().add<Text>("score", "Hi 9");
    label.setRect({0.5f, 0.5f}, {0, 0}, {600, 80});
    label.fontSize = 40;
    canvas.layout();
    const auto& quads = label.glyphQuads();
    ASSERT_EQ(quads.size(), 3u) << "H, i and 9 (a space has no quad)";
    Font* font = Font::get(FontStyle::Regular);
    ASSERT_NE(font, nullptr);
    const Texture& atlas = *font->atlas();
    // The pixels are read directly below, so they have to be present in memory first.
    atlas.ensurePixels();
    for (const auto& q : quads) {
        EXPECT_GT(q.uv.width, 0);
        EXPECT_GT(q.uv.height, 0);
        EXPECT_LE(q.uv.x + q.uv.width, 1.0f);
        EXPECT_LE(q.uv.y + q.uv.height, 1.0f);
        // The glyph's cell holds ink, with empty space around the strokes.
        int x0 = static_cast<int>(q.uv.x * atlas.width()),
            x1 = static_cast<int>((q.uv.x + q.uv.width) * atlas.width());
        int y0 = static_cast<int>(q.uv.y * atlas.height()),
            y1 = static_cast<int>((q.uv.y + q.uv.height) * atlas.height());
        int inked = 0, empty = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Pixels are four bytes with alpha last: in an atlas 512 wide, pixel (2, 1) has
                // its alpha at (512 + 2) * 4 + 3 = 2059.
                int alpha = atlas.pixels[static_cast<size_t>((y * atlas.width() + x) * 4 + 3)];
                inked += alpha > 200;
                empty += alpha == 0;
            }
        EXPECT_GT(inked, 20) << "glyph at uv " << q.uv.x << "," << q.uv.y;
        EXPECT_GT(empty, 0) << "glyph at uv " << q.uv.x << "," << q.uv.y;
        EXPECT_LE(q.max.y - q.min.y, 40.0f);
    }
    // One unit of slack allows neighbouring glyph boxes to touch or overlap slightly.
    EXPECT_LT(quads[0].max.x, quads[1].min.x + 1) << "glyphs run left to right";

    const UiDrawList& list = canvas.buildDrawList();
    // All the letters share one atlas, so they batch into a single command: three quads of two
    // triangles make 18 indices.
    ASSERT_EQ(list.commands.size(), 1u);
    EXPECT_EQ(list.commands[0].texture, font->atlas());
    EXPECT_TRUE(list.commands[0].alphaTexture);
    EXPECT_EQ(list.commands[0].indexCount, 3u * 6u);
}

TEST(TextTest, AlignmentShadowOutlineAndWrapping) {
    Canvas canvas;
    auto& t = canvas.root().add<Text>("t", "Kestrune");
    t.setRect({0.5f, 0.5f}, {0, 0}, {800, 200});
    canvas.layout();
    struct Case {
        Text::HAlign h;
        float expectedLeft;  // of the first glyph, local x, within a few units (side bearing)
    };
    float width = t.preferredSize().x;
    const Case cases[] = {
        {Text::HAlign::Left, -400}, {Text::HAlign::Center, -width / 2}, {Text::HAlign::Right, 400 - width}};
    for (const Case& c : cases) {
        t.alignment = c.h;
        EXPECT_NEAR(t.glyphQuads().front().min.x, c.expectedLeft, 6) << int(c.h);
    }
    t.verticalAlignment = Text::VAlign::Top;
    // Local y grows upwards and the box is 200 high, so its top edge is at 100. The first glyph
    // must reach to within one font size of that edge without crossing it.
    EXPECT_LE(t.glyphQuads().front().max.y, 100.0f);
    EXPECT_GT(t.glyphQuads().front().max.y, 100.0f - t.fontSize);

    size_t glyphs = t.glyphQuads().size();
    t.shadow = true;
    t.outlineWidth = 2;
    // Ten copies of the word are drawn: for its 8 letters that is 8 * 6 * 10 = 480 indices.
    EXPECT_EQ(canvas.buildDrawList().indices.size(), glyphs * 6 * (1 + 1 + 8))
        << "shadow, 8 outline copies, text";

    t.text = "one two three four five six";
    t.wrap = true;
    t.sizeDelta = {200, 200};
    canvas.layout();
    Vec2 size = t.preferredSize();
    EXPECT_LE(size.x, 200.0f);
    EXPECT_GT(size.y, 2 * t.fontSize) << "the words wrap onto several lines";
}

TEST(TextTest, NamesFromOutsideDecodeSafelyEvenWhenMalformed) {
    // Opponent names arrive from the server: broken UTF-8 must show a replacement mark, never read past the
    // end.
    struct Case {
        std::string bytes;
        std::vector<uint32_t> codepoints;
    };
    // A valid sequence joins the payload bits of its bytes: C3 BC gives (3 << 6) + 0x3C = 0xFC. In
    // a broken one, a mark stands for a single byte and decoding resumes at the next, so E2 82
    // yields two marks and the x after a lone C3 is kept.
    const Case cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xBC", {0xFC}},             // ü
        {"\xE2\x82\xAC", {0x20AC}},       // €
        {"\xF0\x9F\x9A\x97", {0x1F697}},  // a car
        {"\xE2\x82", {0xFFFD, 0xFFFD}},   // cut short at the end
        {"\x80x", {0xFFFD, 'x'}},         // a stray continuation byte
        {"\xC3x", {0xFFFD, 'x'}},         // a lead byte without its continuation
        {"\xFFz", {0xFFFD, 'z'}},         // never valid
    };
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.bytes), c.codepoints) << c.bytes.size() << " bytes";
    Canvas canvas;
    auto& name = canvas.root().add<Text>("opponentName", std::string("Pl\xE2\x82yer\xF0\x9F\x9A\x97"));
    canvas.layout();
    EXPECT_EQ(name.glyphQuads().size(), 8u)
        << "P, l, two marks, y, e, r and a mark for the car the atlas lacks";
}

TEST(TextTest, TermBoundTextsFollowTheLanguage) {
    std::map<std::string, std::string> english{{"play", "Play"}}, german{{"play", "Spielen"}};
    auto* current = &english;
    // The lambda holds the pointer by reference, so pointing it at the other map switches language
    // without installing a new translator. An unknown term comes back unchanged.
    Text::setTranslator([&](const std::string& term) {
        auto it = current->find(term);
        return it == current->end() ? term : it->second;
    });
    Canvas canvas;
    auto& t = canvas.root().add<Text>("playLabel");
    t.setTerm("play");
    EXPECT_EQ(t.text, "Play");
    current = &german;
    // The label is not touched directly: the change is announced, and the text is checked once the
    // next draw list has been built.
    Text::languageChanged();
    canvas.buildDrawList();
    EXPECT_EQ(t.text, "Spielen");
    // The translator is static and refers to this test's local maps, so it must be removed before
    // they go out of scope.
    Text::setTranslator(nullptr);
    t.setTerm("missingterm");
    EXPECT_EQ(t.text, "missingterm") << "without a translator the term shows as itself";
}

TEST(ImageTest, FillAmountCoversItsShareOfTheImage) {
    // A radial fill sweeps an angle, so on a square its area is exact at every eighth of a turn.
    struct Case {
        Image::FillMethod method;
        int origin;
        float amount;
        bool clockwise = true;
    };
    // Origins are indices whose meaning depends on the method; for a horizontal fill, 1 starts at
    // the right edge. Amounts 0 and 1 cover the empty and the full image, and the last case sweeps
    // the other way.
    const Case cases[] = {
        {Image::FillMethod::Horizontal, 0, 0.25f},        {Image::FillMethod::Horizontal, 1, 0.6f},
        {Image::FillMethod::Vertical, 1, 0.5f},           {Image::FillMethod::Radial360, 2, 0.25f},
        {Image::FillMethod::Radial360, 0, 0.5f},          {Image::FillMethod::Radial360, 1, 0.875f},
        {Image::FillMethod::Radial360, 3, 1.0f},          {Image::FillMethod::Radial360, 2, 0.0f},
        {Image::FillMethod::Radial360, 2, 0.375f, false},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        auto& ring = canvas.root().add<Image>("ring");
        ring.setRect({0.5f, 0.5f}, {0, 0}, {200, 200});
        ring.fillMethod = c.method;
        ring.fillOrigin = c.origin;
        ring.fillAmount = c.amount;
        ring.fillClockwise = c.clockwise;
        // The full square is 200 * 200 = 40000. An eighth of a turn from its centre cuts a
        // triangle of 100 * 100 / 2 = 5000, so an amount of 0.375 must cover three of them, 15000.
        EXPECT_NEAR(coveredArea(canvas.buildDrawList()), 40000 * c.amount, 1)
            << int(c.method) << " " << c.amount;
    }
}

TEST(ImageTest, RoundedCornersTrimTheRectangle) {
    Canvas canvas;
    auto& card = canvas.root().add<Image>("card");
    card.setRect({0.5f, 0.5f}, {0, 0}, {200, 100});
    card.cornerRadius = 20;
    // The four arcs together make a 32-sided polygon inscribed in a circle of the corner radius.
    auto expected = [](float w, float h, float r) {
        // Four corner squares of side r are taken away and the polygon, of area 16 * r * r *
        // sin(pi / 16), is put back. For r = 20 that is 20000 - 1600 + 1249, about 19649.
        return w * h - 4 * r * r + 16 * r * r * std::sin(3.14159265f / 16);
    };
    float area = coveredArea(canvas.buildDrawList());
    EXPECT_LT(area, 200 * 100 - 300) << "the corners are cut";
    EXPECT_NEAR(area, expected(200, 100, 20), 1);
    card.cornerRadius = 500;  // larger than the card: a pill, never a bow-tie
    // The radius is limited to half the shorter side, here 100 / 2 = 50, which is why the
    // expectation uses 50 and not 500.
    EXPECT_NEAR(coveredArea(canvas.buildDrawList()), expected(200, 100, 50), 1);
    EXPECT_EQ(canvas.hitTest({640, 360}), &card);
}

TEST(ImageTest, HorizontalFillTrimsTheSpriteFromItsOrigin) {
    Canvas canvas;
    auto& bar = canvas.root().add<Image>("nitro");
    bar.setRect({0, 0}, {0, 0}, {400, 50}, {0, 0});
    bar.sprite = std::make_shared<Texture>(4, 4);
    bar.fillMethod = Image::FillMethod::Horizontal;
    bar.fillOrigin = 1;  // fills from the right
    // The bar spans x from 0 to 400, so a quarter filled from the right begins at 400 * 0.75 =
    // 300. The texture coordinates must be trimmed by the same share, or the sprite would be
    // squeezed into the visible part.
    bar.fillAmount = 0.25f;
    const UiDrawList& list = canvas.buildDrawList();
    ASSERT_EQ(list.vertices.size(), 4u);
    float minX = 1e9f, minU = 1e9f;
    for (auto& v : list.vertices) {
        minX = std::min(minX, v.position.x);
        minU = std::min(minU, v.uv.x);
    }
    EXPECT_FLOAT_EQ(minX, 300);
    EXPECT_FLOAT_EQ(minU, 0.75f) << "the visible part shows the right end of the sprite";
}

TEST(ImageTest, MaterialAlphaAndTintAndGroupAlphaReachTheVertexColour) {
    Canvas canvas;
    auto& group = canvas.root().add<Widget>("overlay");
    group.stretch();
    group.alpha = 0.5f;
    auto& a = group.add<Image>("a");
    auto& b = group.add<Image>("b");
    a.color = {1, 1, 1, 0.8f};
    auto shared = std::make_shared<UiMaterial>();
    shared->setFloat("alpha", 0.5f);
    shared->setColor("tint", {1, 0.5f, 0, 1});
    a.material = b.material = shared;
    const UiDrawList& list = canvas.buildDrawList();
    ASSERT_EQ(list.vertices.size(), 8u);
    // Four vertices per image in child order: 0 to 3 belong to a, 4 to 7 to b.
    Color ca = list.vertices[0].color, cb = list.vertices[4].color;
    // Image, material and group alpha multiply: 0.8 * 0.5 * 0.5 = 0.2 for a, and 1 * 0.5 * 0.5 =
    // 0.25 for b.
    EXPECT_FLOAT_EQ(ca.a, 0.8f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(ca.g, 0.5f);
    EXPECT_FLOAT_EQ(ca.b, 0.0f);
    EXPECT_FLOAT_EQ(cb.a, 0.25f);
    // Both images point at this one material, so a single change must empty the whole list.
    shared->alpha = 0;
    EXPECT_TRUE(canvas.buildDrawList().vertices.empty()) << "a material faded out draws nothing";
}

// Builds a one-second clip shared by two tests. A track's first entry names the child it drives,
// and an empty name means the animator's own widget. Keys pair a time with four numbers, of which
// scale uses two, alpha and rotation one, and colour all four. Tracks may start late or end early:
// the ring's colour has no key before 0.5 s, and the widget's alpha is done at 0.25 s.
AnimationClip appearClip() {
    AnimationClip clip;
    clip.name = "extraLifeAppear";
    clip.tracks.push_back({"", UiProperty::Scale, {{0, {0.5f, 0.5f, 0, 0}}, {0.5f, {1, 1, 0, 0}}}});
    clip.tracks.push_back({"", UiProperty::Alpha, {{0, {0, 0, 0, 0}}, {0.25f, {1, 0, 0, 0}}}});
    clip.tracks.push_back({"ring", UiProperty::Rotation, {{0, {0, 0, 0, 0}}, {1, {-90, 0, 0, 0}}}});
    clip.tracks.push_back({"ring", UiProperty::Color, {{0.5f, {1, 1, 1, 1}}, {1, {1, 0, 0, 1}}}});
    return clip;
}

TEST(AnimatorTest, StateValuesAtChosenTimes) {
    Canvas canvas;
    auto& offer = canvas.root().add<Panel>("offer");
    auto& ring = offer.add<Image>("ring");
    offer.animator().addState(appearClip());
    std::vector<std::string> finished;
    auto sub = offer.animator().finished.subscribe([&](const std::string& n) { finished.push_back(n); });

    offer.animator().play("extraLifeAppear");
    struct Case {
        float advance;  // seconds of game time before the check
        Vec2 scale;
        float alpha, rotation;
        Color ringColor;
    };
    // Advances add up, so the checks fall at 0, 0.125, 0.5, 0.75 and 1.25 s. At 0.125 s the scale
    // is a quarter of the way from 0.5 to 1, giving 0.625, alpha is halfway, and rotation is -90 *
    // 0.125 = -11.25. Before its first key the ring's colour holds that key's value; at 0.75 s it
    // is halfway to red.
    const Case cases[] = {
        {0, {0.5f, 0.5f}, 0, 0, {1, 1, 1, 1}},  {0.125f, {0.625f, 0.625f}, 0.5f, -11.25f, {1, 1, 1, 1}},
        {0.375f, {1, 1}, 1, -45, {1, 1, 1, 1}}, {0.25f, {1, 1}, 1, -67.5f, {1, 0.5f, 0.5f, 1}},
        {0.5f, {1, 1}, 1, -90, {1, 0, 0, 1}},  // past the end: holds the last values
    };
    float t = 0;
    for (const Case& c : cases) {
        canvas.update(c.advance, c.advance);
        t += c.advance;
        EXPECT_NEAR(offer.scale.x, c.scale.x, 1e-5f) << "at " << t;
        EXPECT_NEAR(offer.scale.y, c.scale.y, 1e-5f) << "at " << t;
        EXPECT_NEAR(offer.alpha, c.alpha, 1e-5f) << "at " << t;
        EXPECT_NEAR(ring.rotation, c.rotation, 1e-4f) << "at " << t;
        EXPECT_NEAR(ring.color.g, c.ringColor.g, 1e-5f) << "at " << t;
    }
    EXPECT_FALSE(offer.animator().isPlaying());
    // The finished event must fire once, with the state's name, and the state stays current after
    // it has stopped playing.
    EXPECT_EQ(finished, (std::vector<std::string>{"extraLifeAppear"}));
    EXPECT_EQ(offer.animator().currentState(), "extraLifeAppear");
}

TEST(AnimatorTest, RealTimeStatesRunWhileTheGameIsPausedAndLoopsWrap) {
    Canvas canvas;
    auto& tutorial = canvas.root().add<Panel>("tutorial");
    // The trailing true makes the clip loop, so it never finishes by itself.
    AnimationClip swing{
        "phoneTilt", {{"", UiProperty::Position, {{0, {0, 0, 0, 0}}, {2, {200, -100, 0, 0}}}}}, true};
    tutorial.animator().addState(swing);
    tutorial.animator().play("phoneTilt");
    canvas.update(0, 0.5f);  // time scale 0: only real time passes
    EXPECT_EQ(tutorial.anchoredPosition, Vec2(0, 0)) << "a game-time state stands still while paused";
    tutorial.animator().useRealTime = true;
    // Time that passed before the switch is not caught up: 0.5 s of the 2 s clip gives 200 * 0.25
    // = 50, where a full second would give 100.
    canvas.update(0, 0.5f);
    EXPECT_NEAR(tutorial.anchoredPosition.x, 50, 1e-4f);
    canvas.update(0, 2.0f);  // 2.5 s into a 2 s loop
    // 2.5 s wraps to 0.5 s, back to a quarter of the way: x is 50 and y is -25.
    EXPECT_NEAR(tutorial.anchoredPosition.x, 50, 1e-3f);
    EXPECT_NEAR(tutorial.anchoredPosition.y, -25, 1e-3f);
    EXPECT_TRUE(tutorial.animator().isPlaying("phoneTilt"));
    // The echo is silenced around the deliberate mistake to keep its message out of the test
    // output.
    Log::setEcho(false);
    tutorial.animator().play("noSuchState");  // logged, changes nothing
    Log::setEcho(true);
    EXPECT_TRUE(tutorial.animator().isPlaying("phoneTilt"));
}

TEST(AnimatorTest, StatesCanResizeFillAndShowChildren) {
    Canvas canvas;
    auto& banner = canvas.root().add<Panel>("winner");
    auto& badge = banner.add<Image>("badge");
    auto& ring = banner.add<Image>("ring");
    badge.setActive(false);
    // The two badge keys at 0.5 s form a step: the value jumps from 0 to 1 there with no blend,
    // which suits an on/off property.
    AnimationClip clip{
        "multiplayerEndAnimation",
        {{"", UiProperty::Size, {{0, {100, 40, 0, 0}}, {1, {500, 80, 0, 0}}}},
         {"badge", UiProperty::Active, {{0, {0, 0, 0, 0}}, {0.5f, {0, 0, 0, 0}}, {0.5f, {1, 0, 0, 0}}}},
         {"ring", UiProperty::FillAmount, {{0, {0, 0, 0, 0}}, {1, {1, 0, 0, 0}}}}}};
    banner.animator().addState(clip);
    // Sampling sets the values for a given time without playing the state. At 0.25 s the size is
    // 100 + 400 * 0.25 = 200 by 40 + 40 * 0.25 = 50; at 0.75 s it is 400 by 70.
    banner.animator().sample("multiplayerEndAnimation", 0.25f);
    EXPECT_EQ(banner.sizeDelta, Vec2(200, 50));
    EXPECT_FALSE(badge.activeSelf());
    EXPECT_FLOAT_EQ(ring.fillAmount, 0.25f);
    banner.animator().sample("multiplayerEndAnimation", 0.75f);
    EXPECT_TRUE(badge.activeSelf()) << "an inactive child is still driven by its parent's state";
    EXPECT_EQ(banner.sizeDelta, Vec2(400, 70));
}

TEST(AnimatorTest, InactiveWidgetsDoNotAnimate) {
    Canvas canvas;
    auto& w = canvas.root().add<Panel>("flag");
    w.add<Image>("ring");
    w.animator().addState(appearClip());
    w.animator().play("extraLifeAppear");
    w.setActive(false);
    canvas.update(0.25f, 0.25f);
    // The quarter second spent inactive must not count: the scale is still the clip's starting
    // 0.5.
    EXPECT_FLOAT_EQ(w.scale.x, 0.5f);
    w.setActive(true);
    canvas.update(0.25f, 0.25f);
    // Playback goes on from where it stood, so 0.25 s into the 0.5 s scale track gives 0.75. Had
    // the hidden time counted, the scale would already be 1.
    EXPECT_FLOAT_EQ(w.scale.x, 0.75f);
}

TEST(WidgetTest, FindByNameOrPathAndSiblingOrder) {
    Canvas canvas;
    auto& menu = canvas.root().add<Widget>("menu");
    auto& garage = menu.add<Widget>("garage");
    auto& buy = garage.add<Widget>("buyButton");
    auto& pause = canvas.root().add<Widget>("pause");
    auto& resume = pause.add<Widget>("buyButton");
    EXPECT_EQ(canvas.find("buyButton"), &buy) << "depth first, in child order";
    // Two widgets share this name, and the parent in the path is what picks the second one.
    EXPECT_EQ(canvas.find("pause/buyButton"), &resume);
    EXPECT_EQ(canvas.find("menu/garage/buyButton"), &buy);
    EXPECT_EQ(canvas.find("garage/nothing"), nullptr);
    EXPECT_EQ(buy.canvas(), &canvas);
    menu.setAsLastSibling();
    // Menu and pause are the root's two children, so moving menu to the end gives it index 1.
    EXPECT_EQ(menu.siblingIndex(), 1);
    // Removal hands the widget to the caller, which keeps it alive for the check that it no longer
    // belongs to a canvas.
    auto taken = canvas.root().removeChild(pause);
    EXPECT_EQ(canvas.find("pause"), nullptr);
    EXPECT_EQ(taken->canvas(), nullptr);
}

}  // namespace
}  // namespace ks
