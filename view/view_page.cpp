/*
 * Builds the page by filling the template's markers in turn with the licenses, the JSON data, the
 * base64 blocks and the viewer's bundle. writeViewPage first has the meshes checked against the
 * files, then lets pageData compose the JSON. pageData also decides which maps fit the budget and,
 * when there are meshes, records in a list the maps whose values need a block. The JSON refers to
 * each block by an id, and the block is later written under that same id, so the two places must
 * agree.
 */
#include "view/view_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "convert/conversion_output.h"
#include "smp/smp_statistics.h"
#include "view/view_assets.h"

namespace {

const int histogramBins = 40;

// A text as a JSON string that may stand inside a <script> element: the
// bytes of SMP texts are the characters U+0000 to U+00FF, as info --json
// gives them; names are UTF-8 and go as they are. <, > and & are escaped.
std::string jsonString(const std::string& text, bool latin1) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative, pass the test for control
        // characters and print as a wrong number.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&' || (latin1 && byte >= 0x80)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Text as it stands between HTML tags.
std::string htmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Quotes stay as they are, so the result does not suit an attribute's value.
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// Each three bytes become four characters, and a short last group is filled with zero bits and
// marked with =. The two bytes 4D 61 give bits 0x4D6100 and the text TWE=. Padding can only come
// at the end, because the whole block goes through one call.
void putBase64(ConversionOutput& output, const void* data, std::size_t bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char* in = static_cast<const unsigned char*>(data);
    std::string text;
    text.reserve(1 << 16);
    for (std::size_t i = 0; i < bytes; i += 3) {
        const unsigned a = in[i], b = i + 1 < bytes ? in[i + 1] : 0, c = i + 2 < bytes ? in[i + 2] : 0;
        const unsigned bits = a << 16 | b << 8 | c;
        text += alphabet[bits >> 18];
        text += alphabet[(bits >> 12) & 63];
        text += i + 1 < bytes ? alphabet[(bits >> 6) & 63] : '=';
        text += i + 2 < bytes ? alphabet[bits & 63] : '=';
        // The text grows by four, so it is put out at exactly 65532 characters and never outgrows
        // the 65536 reserved.
        if (text.size() >= (1 << 16) - 4) {
            output.put(text);
            text.clear();
        }
    }
    output.put(text);
}

// A block of bytes as an element of its own, which the page decodes.
void putBlock(ConversionOutput& output, const std::string& id, const void* data, std::size_t bytes) {
    output.put("<script type=\"application/octet-stream\" id=\"" + id + "\">");
    putBase64(output, data, bytes);
    output.put("</script>\n");
}

// The histogram of ascending finite values: bins of equal width from the
// least to the greatest.
std::string histogramJson(const std::vector<float>& ascending) {
    // No finite values give an empty array, not forty zeros.
    std::vector<std::size_t> counts(ascending.empty() ? 0 : histogramBins, 0);
    if (!ascending.empty()) {
        const double low = ascending.front(), high = ascending.back();
        for (float value : ascending) {
            // From 0 to 10, the value 5 falls in bin 20, and 10 itself computes to 40, which the
            // min below brings back to the last bin, 39. When all values are equal the division
            // would be 0 by 0, so they go in bin 0. An infinity or NaN in the input would make the
            // cast undefined.
            const int bin = high > low ? static_cast<int>((value - low) / (high - low) * histogramBins) : 0;
            ++counts[static_cast<std::size_t>(std::min(bin, histogramBins - 1))];
        }
    }
    std::string out = "[";
    for (std::size_t i = 0; i < counts.size(); ++i) out += (i ? "," : "") + std::to_string(counts[i]);
    return out + "]";
}

// A list in the request applies to every file alike, in its own order and with repeats kept; it is
// not compared with the file's maps here.
std::vector<int> positionsOf(const ViewRequest& request, const SMPFile& file) {
    if (!request.maps.empty()) return request.maps;
    std::vector<int> all(file.maps.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    return all;
}

// The page's data, with the blocks of values that go with it.
struct Carried {
    // Points into the request's files, so no values are copied and the files must outlive the
    // list.
    const SMPMap* map;
    std::size_t vertices;
    std::string id;
};

// Composes the JSON and appends to carried in the order in which the blocks are later written. The
// count of values runs on across all files, so an early file can use up the room of a later one.
std::string pageData(const ViewRequest& request, std::vector<Carried>& carried) {
    std::size_t values = 0;
    std::string files;
    std::vector<float> sorted;
    for (std::size_t f = 0; f < request.files.size(); ++f) {
        const SMPFile& file = *request.files[f];
        // A negative count would turn into a huge size, so it is taken as 0.
        const std::size_t vertices = static_cast<std::size_t>(std::max<std::int32_t>(file.vertexCount, 0));
        std::string maps, left;
        for (int position : positionsOf(request, file)) {
            const SMPMap& map = file.maps[static_cast<std::size_t>(position)];
            // The budget is in bytes and a value takes 4, which makes room for 8388608 values. Of
            // three maps with 3000000 values each, two are taken and the third is left. A left map
            // adds nothing to the sum, so a smaller one after it may still fit. The limit holds
            // without meshes too, although no blocks are written then.
            if (values + vertices > viewValueBudget / 4) {
                left += (left.empty() ? "" : ", ") + std::string("{\"position\": ") + std::to_string(position + 1) +
                        ", \"type\": " + std::to_string(map.mapType) + ", \"name\": " + jsonString(map.text2, true) + "}";
                continue;
            }
            values += vertices;
            // Must come before histogramJson below, which reads the sorted values that this call
            // is given to fill.
            const ValueDistribution shown = distribution(map, file.vertexCount, &sorted);
            std::string id;
            if (!request.meshes.empty()) {
                // The size before the push numbers the blocks from values-0 on, unique across
                // files. Without meshes the id stays empty and the JSON says null.
                id = "values-" + std::to_string(carried.size());
                carried.push_back({&map, vertices, id});
            }
            maps += (maps.empty() ? "" : ",\n  ") + std::string("{\"position\": ") + std::to_string(position + 1) +
                    ", \"type\": " + std::to_string(map.mapType) + ", \"name\": " + jsonString(map.text2, true) +
                    ", \"text1\": " + jsonString(map.text1, true) + ", \"statistics\": " + distributionJson(shown) +
                    ", \"histogram\": " + histogramJson(sorted) + ", \"values\": " +
                    (id.empty() ? std::string("null") : "\"" + id + "\"") + "}";
        }
        files += (f ? ",\n " : "") + std::string("{\"path\": ") + jsonString(request.fileNames[f], false) +
                 ", \"vertexCount\": " + std::to_string(file.vertexCount) + ", \"mapCount\": " +
                 std::to_string(file.maps.size()) + ", \"maps\": [" + maps + "],\n  \"left\": [" + left + "]}";
    }
    std::string meshes;
    for (std::size_t m = 0; m < request.meshes.size(); ++m) {
        // The ids made here for points and triangles are spelled out again in writeViewPage;
        // change both together.
        const SurfaceMesh& mesh = *request.meshes[m];
        meshes += (m ? ", " : "") + std::string("{\"name\": ") + jsonString(request.meshNames[m], false) +
                  ", \"vertexCount\": " + std::to_string(mesh.vertexCount()) + ", \"triangleCount\": " +
                  std::to_string(mesh.triangles.size() / 3) + ", \"structure\": " + jsonString(mesh.structure, false) +
                  ", \"points\": \"mesh-" + std::to_string(m) + "-points\", \"triangles\": \"mesh-" +
                  std::to_string(m) + "-triangles\"}";
    }
    return "{\"files\": [" + files + "],\n\"meshes\": [" + meshes + "],\n\"budget\": " +
           std::to_string(viewValueBudget) + ", \"viewer\": " + jsonString(viewerVersion, false) + "}";
}

// A refusal of file whose sentence takes counts and names.
SMPResult meshRefusal(ConversionFailureKind kind, const char* file, long long count, long long other,
                      const std::string& names) {
    // Copied so that the two numbers can be set before it is wrapped in a result again. From
    // checkViewMeshes, count is the vertices of the meshes together and other is the file's own
    // count.
    SMPFailure failure = conversionRefusal(kind, file, names).failure();
    failure.conversion.count = count;
    failure.conversion.other = other;
    return SMPResult(failure, false);
}

// The template's text from after `from` up to `marker`, which it must hold.
std::string cut(const std::string& page, std::size_t& from, const char* marker) {
    // In "ab@DATA@cd" from 0, the marker is at 2, the piece is "ab" and from moves to 8. Since
    // from only moves forward, calls must follow the order of the markers in the template.
    const std::size_t at = page.find(marker, from);
    std::string piece = page.substr(from, at - from);
    from = at + std::strlen(marker);
    return piece;
}

}  // namespace

SMPResult checkViewMeshes(const ViewRequest& request) {
    if (request.meshes.size() > 2)
        return conversionRefusal(ConversionFailureKind::badArguments, nullptr,
                                 "a page shows one mesh, or two (two hemispheres), not " +
                                     std::to_string(request.meshes.size()));
    // Without this, the sum of no meshes would be 0 and any file with vertices would be refused.
    if (request.meshes.empty()) return SMPResult();
    std::size_t vertices = 0;
    for (const SurfaceMesh* mesh : request.meshes) vertices += mesh->vertexCount();
    for (std::size_t f = 0; f < request.files.size(); ++f) {
        const SMPFile& file = *request.files[f];
        const char* name = request.fileNames[f].c_str();
        // Both sides are made signed, so a negative count in a file is not taken for a huge one.
        // Meshes of 100 and 80 vertices fit a file of 180.
        if (static_cast<long long>(file.vertexCount) == static_cast<long long>(vertices)) continue;
        if (request.meshes.size() == 1)
            return meshRefusal(ConversionFailureKind::meshVertexCount, name, static_cast<long long>(vertices),
                               file.vertexCount, request.meshNames[0]);
        // Exactly two meshes are left at this point, so both names can be used.
        return meshRefusal(ConversionFailureKind::meshesVertexCount, name, static_cast<long long>(vertices),
                           file.vertexCount, request.meshNames[0] + " and " + request.meshNames[1]);
    }
    return SMPResult();
}

SMPResult writeViewPage(const ViewRequest& request, const std::string& output, const SMPContext& context) {
    SMPResult checked = checkViewMeshes(request);
    if (!checked) return checked;
    try {
        std::vector<Carried> carried;
        // Composed before the output is begun, so running out of memory here happens with no
        // output started.
        const std::string data = pageData(request, carried);
        const std::string page = pageTemplate.text();
        ConversionOutput out(output, context);
        if (!out.begin()) return out.failure();
        std::size_t from = 0;
        // Only the template is searched for markers, never what is put between its pieces, so a
        // map named @BLOCKS@ does no harm.
        out.put(cut(page, from, "@LICENSES@"));
        out.put(htmlText(viewerLicenses.text()));
        out.put(cut(page, from, "@DATA@"));
        out.put(data);
        out.put(cut(page, from, "@BLOCKS@"));
        for (std::size_t m = 0; m < request.meshes.size(); ++m) {
            const SurfaceMesh& mesh = *request.meshes[m];
            // Sizes are in bytes, four for each coordinate or index, and the bytes go out in the
            // order they have in memory.
            putBlock(out, "mesh-" + std::to_string(m) + "-points", mesh.points.data(), mesh.points.size() * 4);
            putBlock(out, "mesh-" + std::to_string(m) + "-triangles", mesh.triangles.data(),
                     mesh.triangles.size() * 4);
        }
        for (const Carried& block : carried) putBlock(out, block.id, block.map->values.get(), block.vertices * 4);
        out.put(cut(page, from, "@BUNDLE@"));
        // Put piece by piece, which spares a joined copy of the bundle.
        for (std::size_t i = 0; i < viewerBundle.count; ++i) out.put(viewerBundle.pieces[i], viewerBundle.pieceSize(i));
        out.put(page.substr(from));
        // The puts above are not checked one by one; the result of finish is what the caller
        // learns.
        return out.finish();
    } catch (const std::bad_alloc&) {
        return conversionFailure(SMPFailureKind::outOfMemory, output.c_str(), SMPOperation::writing);
    }
}
