// The part modeler on Open CASCADE against OCCT doing the same work alone, in
// the same run. The parts are made here with OCCT and written to a folder of
// their own under the temporary folder, removed at the end.
//
//   BM_LoadStep/modeler   LoadPart of the plate's STEP file (no mesh)
//   BM_LoadStep/occt      STEPControl_Reader: ReadFile + TransferRoots + OneShape
//     "median_ns" per load (the reader gone), "heap_bytes" the growth of the
//     heap in use (mallinfo2: arena + mapped blocks) from before the read to
//     after it, the part or the shape still alive
//   BM_LoadStep/elements  the heap of the document's objects alone for a
//                         part of the plate's counts (context)
//   BM_LoadSamples/modeler  LoadPart of each of Debian's occt-misc samples
//                         (kSamples) in turn, read by the reader program
//   BM_LoadSamples/occt   the same files read by OCCT in this process
//     "median_ns" per round of all the samples; skipped when they are not
//     installed
//   BM_FirstPick/modeler  the first ray pick after a load: the view's mesh,
//                         edge polylines, triangle BVH and the one ray
//   BM_FirstPick/occt     BRepMesh_IncrementalMesh at the same deflection
//     "median_ns"; the shapes are read afresh (untimed) for every iteration
//   BM_Pick/modeler       PickRay on the meshed plate
//   BM_Pick/occt          one IntCurvesFace_Intersector per face (made
//                         beforehand), each asked in turn, the nearest kept
//     "ns_per_call" over a fixed set of 256 rays, "hits" those that hit
//   BM_SetUpdate/modeler  5 bodies of 10 features: `set` on the third
//                         feature of the second body, then the update
//   BM_SetUpdate/occt     the same eight operations in OCCT, their histories
//                         kept (the edges to blend followed through them),
//                         no naming
//   BM_SetUpdate/occt_checked  the same with the checks the modeler makes of
//                         each result (context: what naming leaves)
//     "median_ns", "recomputed" the features the update recomputed (the
//     operations done), "features" the document's features
//   BM_Rounds/<R>         a bracket (pad, pocket, fillet, hole) made afresh
//                         (untimed), then R rounds of `set` on the pocket's
//                         depth + update + a ray pick, on one document
//     "median_ns" for the R rounds; for 2R also "heap_half" and
//     "heap_bytes", the heap in use (mallinfo2) above that before the
//     document was made, after R and after 2R rounds
//   BM_PickAfterCounts/<N>  a part of one pad and N features made with
//                         counts after it in the same body, updated (untimed),
//                         then its first ray pick (the view made); four
//                         iterations a repetition, the document's making
//                         being most of the run
//     "median_ns"
//
// The plate: benchmarks/BenchShapes.h, an 18 x 18 grid of holes, 330 faces.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Lin.hxx>

#include "BenchShapes.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapes.h"
#include "VOKPrtView.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ns(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::nano>(b - a).count(); }

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

// Bytes of heap in use. OCCT's allocator is malloc here (MMGT_OPT unset, 0).
double HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

constexpr int kPlateGrid = 18;
std::string g_plateFile;  // the plate as STEP, written by main

struct PartRef {
  VOKPrtPart* part = nullptr;
  PartRef() = default;
  explicit PartRef(VOKPrtPart* p) : part(p) {}
  PartRef(const PartRef&) = delete;
  PartRef& operator=(const PartRef&) = delete;
  ~PartRef() { Reset(); }
  void Reset() {
    if (part) part->Release();
    part = nullptr;
  }
};

VOKPrtPart* LoadPlate(std::string& reason) {
  return vok::modeler::LoadPart("Plate", g_plateFile, vok::modeler::kDefaultMaxLoadBytes, reason);
}

TopoDS_Shape ReadPlate() {
  STEPControl_Reader reader;
  if (reader.ReadFile(g_plateFile.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) return TopoDS_Shape();
  return reader.OneShape();
}

void Report(benchmark::State& state, const std::vector<double>& times, const std::vector<double>& heap) {
  using C = benchmark::Counter;
  state.counters["median_ns"] = C(Median(times), C::kAvgThreads);
  if (!heap.empty()) state.counters["heap_bytes"] = C(Median(heap), C::kAvgThreads);
}

// --- load -----------------------------------------------------------------------------

void BM_LoadStep(benchmark::State& state, bool modeler) {
  std::vector<double> times, heap;
  for (auto _ : state) {
    PartRef part;
    TopoDS_Shape shape;
    std::string reason;
    const double before = HeapInUse();
    const Clock::time_point start = Clock::now();
    if (modeler) part.part = LoadPlate(reason);
    else shape = ReadPlate();
    const Clock::time_point stop = Clock::now();
    const double after = HeapInUse();
    if (modeler ? !part.part : shape.IsNull()) {
      state.SkipWithError(("the plate does not load: " + reason).c_str());
      break;
    }
    times.push_back(Ns(start, stop));
    heap.push_back(after - before);
  }
  Report(state, times, heap);
}
BENCHMARK_CAPTURE(BM_LoadStep, modeler, true)->Unit(benchmark::kMillisecond);

// Context for the heap row: the document's own objects for a part of the
// plate's counts (a part, a body, a feature with 330 faces and 984 edges,
// no geometry), "heap_bytes" as above.
void BM_LoadStepElements(benchmark::State& state) {
  std::vector<double> heap;
  for (auto _ : state) {
    const double before = HeapInUse();
    PartRef part(VOKPrtPart::Create("Plate"));
    VOKPrtBody* body = part.part ? part.part->AddBody("PartBody") : nullptr;
    VOKPrtFeature* feature = body ? body->AddFeature("Solid.1") : nullptr;
    if (!feature) return state.SkipWithError("no storage");
    feature->AddSubElements(6 + kPlateGrid * kPlateGrid, 12 + 3 * kPlateGrid * kPlateGrid);
    heap.push_back(HeapInUse() - before);
  }
  state.counters["heap_bytes"] = benchmark::Counter(Median(heap), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_LoadStepElements)->Name("BM_LoadStep/elements");
BENCHMARK_CAPTURE(BM_LoadStep, occt, false)->Unit(benchmark::kMillisecond);

// Debian's occt-misc samples of each kind, as the modeler's tests load them.
const char* const kSamples[] = {"step/screw.step", "step/linkrods.step", "iges/bearing.iges", "iges/hammer.iges",
                                "occ/Motor-c.brep", "occ/Pump_Nut.brep", "occ/MODERN_MVCooker_1_opened.brep"};
const std::string kSampleFolder = "/usr/share/opencascade/data/";

TopoDS_Shape ReadSampleInProcess(const std::string& file) {
  const std::string ext = std::filesystem::path(file).extension().string();
  TopoDS_Shape shape;
  if (ext == ".brep") {
    BRep_Builder b;
    BRepTools::Read(shape, file.c_str(), b);
  } else if (ext == ".step") {
    STEPControl_Reader r;
    if (r.ReadFile(file.c_str()) == IFSelect_RetDone && r.TransferRoots() > 0) shape = r.OneShape();
  } else {
    IGESControl_Reader r;
    if (r.ReadFile(file.c_str()) == IFSelect_RetDone && r.TransferRoots() > 0) shape = r.OneShape();
  }
  return shape;
}

void BM_LoadSamples(benchmark::State& state, bool modeler) {
  for (const char* s : kSamples)
    if (!std::filesystem::exists(kSampleFolder + s))
      return state.SkipWithError(("not installed: " + kSampleFolder + s).c_str());
  Message::DefaultMessenger()->ChangePrinters().Clear();
  std::vector<double> times;
  for (auto _ : state) {
    double spent = 0;
    for (const char* s : kSamples) {
      const std::string file = kSampleFolder + s;
      PartRef part;
      TopoDS_Shape shape;
      std::string reason;
      const Clock::time_point start = Clock::now();
      if (modeler) part.part = vok::modeler::LoadPart("Sample", file, vok::modeler::kDefaultMaxLoadBytes, reason);
      else shape = ReadSampleInProcess(file);
      const Clock::time_point stop = Clock::now();
      if (modeler ? !part.part : shape.IsNull()) return state.SkipWithError((file + " does not load: " + reason).c_str());
      spent += Ns(start, stop);
    }
    times.push_back(spent);
  }
  Report(state, times, {});
}
BENCHMARK_CAPTURE(BM_LoadSamples, modeler, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_LoadSamples, occt, false)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- mesh and BVH ---------------------------------------------------------------------

double DiagonalOf(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  return box.IsVoid() ? 0 : std::sqrt(box.SquareExtent());
}

void BM_FirstPick(benchmark::State& state, bool modeler) {
  std::vector<double> times;
  const double origin[3] = {15, 15, 50}, down[3] = {0, 0, -1};  // between four holes
  for (auto _ : state) {
    state.PauseTiming();
    PartRef part;
    TopoDS_Shape shape;
    std::string reason;
    if (modeler) part.part = LoadPlate(reason);
    else shape = ReadPlate();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    bool ok = false;
    if (modeler) {
      ok = part.part && vok::modeler::PickRay({part.part}, origin, down).has_value();
    } else if (!shape.IsNull()) {
      BRepMesh_IncrementalMesh mesh(shape, vok::modeler::kViewDeflection * DiagonalOf(shape), false,
                                    vok::modeler::kViewAngle, false);
      ok = mesh.IsDone();
    }
    const Clock::time_point stop = Clock::now();
    if (!ok) {
      state.SkipWithError("the plate cannot be meshed or picked");
      break;
    }
    times.push_back(Ns(start, stop));
  }
  Report(state, times, {});
}
BENCHMARK_CAPTURE(BM_FirstPick, modeler, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstPick, occt, false)->Unit(benchmark::kMillisecond);

// --- a pick -----------------------------------------------------------------------------

struct Ray {
  double origin[3];
  double direction[3];
};

// Rays from above at random points of the plate, slanted so that some meet a
// hole's wall and some go through a hole; the same for subject and baseline.
std::vector<Ray> PlateRays() {
  std::mt19937 random(7);
  const double width = (kPlateGrid + 1) * vok::bench::kPlatePitch;
  std::uniform_real_distribution<double> at(1, width - 1), slant(-0.3, 0.3);
  std::vector<Ray> rays(256);
  for (Ray& r : rays) {
    r.direction[0] = slant(random);
    r.direction[1] = slant(random);
    r.direction[2] = -1;
    const double x = at(random), y = at(random);
    // Through (x, y) on the top face (z = thickness), from 40 mm above it.
    r.origin[0] = x - 40 * r.direction[0];
    r.origin[1] = y - 40 * r.direction[1];
    r.origin[2] = vok::bench::kPlateThickness + 40;
  }
  return rays;
}

void BM_PickModeler(benchmark::State& state) {
  std::string reason;
  PartRef part(LoadPlate(reason));
  if (!part.part) return state.SkipWithError(("the plate does not load: " + reason).c_str());
  const std::vector<Ray> rays = PlateRays();
  const std::vector<VOKPrtPart*> parts{part.part};
  long hits = 0;  // over the rays once; the view is made on the first, untimed
  for (const Ray& r : rays) hits += vok::modeler::PickRay(parts, r.origin, r.direction).has_value();
  long calls = 0;
  std::size_t next = 0;
  Clock::time_point start{};
  for (auto _ : state) {
    if (calls == 0) start = Clock::now();
    const Ray& r = rays[next];
    next = (next + 1) % rays.size();
    auto pick = vok::modeler::PickRay(parts, r.origin, r.direction);
    benchmark::DoNotOptimize(pick);
    ++calls;
  }
  const Clock::time_point stop = Clock::now();
  using C = benchmark::Counter;
  state.counters["ns_per_call"] = C(Ns(start, stop) / static_cast<double>(std::max(calls, 1L)), C::kAvgThreads);
  state.counters["hits"] = C(static_cast<double>(hits), C::kAvgThreads);
}
BENCHMARK(BM_PickModeler)->Name("BM_Pick/modeler");

// The nearest hit (parameter > 0) of the ray over every face's exact
// intersector; the face's index, -1 when none.
int ExactPick(std::vector<std::unique_ptr<IntCurvesFace_Intersector>>& faces, const Ray& r, double& best) {
  const gp_Lin line(gp_Pnt(r.origin[0], r.origin[1], r.origin[2]),
                    gp_Dir(r.direction[0], r.direction[1], r.direction[2]));
  best = RealLast();
  int found = -1;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    IntCurvesFace_Intersector& x = *faces[i];
    x.Perform(line, 0, best);
    if (!x.IsDone()) continue;
    for (int k = 1; k <= x.NbPnt(); ++k)
      if (x.WParameter(k) > 0 && x.WParameter(k) < best) {
        best = x.WParameter(k);
        found = static_cast<int>(i);
      }
  }
  return found;
}

void BM_PickOcct(benchmark::State& state) {
  const TopoDS_Shape shape = ReadPlate();
  if (shape.IsNull()) return state.SkipWithError("the plate does not load");
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(shape, TopAbs_FACE, map);
  std::vector<std::unique_ptr<IntCurvesFace_Intersector>> faces;
  for (int i = 1; i <= map.Extent(); ++i)
    faces.push_back(std::make_unique<IntCurvesFace_Intersector>(TopoDS::Face(map(i)), Precision::Confusion()));
  const std::vector<Ray> rays = PlateRays();
  long hits = 0;
  for (const Ray& r : rays) {
    double t = 0;
    hits += ExactPick(faces, r, t) >= 0;
  }
  long calls = 0;
  std::size_t next = 0;
  Clock::time_point start{};
  for (auto _ : state) {
    if (calls == 0) start = Clock::now();
    double t = 0;
    const int face = ExactPick(faces, rays[next], t);
    next = (next + 1) % rays.size();
    benchmark::DoNotOptimize(face);
    benchmark::DoNotOptimize(t);
    ++calls;
  }
  const Clock::time_point stop = Clock::now();
  using C = benchmark::Counter;
  state.counters["ns_per_call"] = C(Ns(start, stop) / static_cast<double>(std::max(calls, 1L)), C::kAvgThreads);
  state.counters["hits"] = C(static_cast<double>(hits), C::kAvgThreads);
}
BENCHMARK(BM_PickOcct)->Name("BM_Pick/occt");

// --- set and update --------------------------------------------------------------------
//
// Each body b (x offset ox = 150 b), ten features:
//   Base   pad rect 80 x 60 on XY, length 20
//   HoleA  hole 6 on Base's top at (ox-30, 20, 20), depth 10
//   Boss   pad rect 30 x 20 on XY at offset 20, length 10    <- `set` changes its width
//   HoleB  hole 6 on Base's top at (ox+30, 20, 20), depth 10
//   HoleC  hole 6 on Base's top at (ox+30, -20, 20), depth 10
//   Slot   pocket rect 10 x 10 at (ox-30, -15) on XY at offset 20, depth 5
//   HoleD  hole 4 on Boss's top at (ox+8, 0, 30), depth 5
//   HoleE  hole 6 on Base's top at (ox+30, 0, 20), depth 10
//   Round  fillet 2 on the Boss's four vertical edges
//   Knob   pad circle 4 on XY at offset 30, centred (ox-6, 0), length 5

constexpr int kBodies = 5;
constexpr double kBodyPitch = 150;

std::string D(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string Name(const char* stem, int b) { return std::string(stem) + std::to_string(b); }

std::string BossSketch(double width, double ox) { return "rect:" + D(width) + ",20," + D(ox) + ",0"; }

// The edges of `feature` whose describe reads "line, length <length>".
std::string EdgesOfLength(VOKPrtPart& part, const std::string& body, const std::string& feature, double length) {
  std::string list;
  const std::string want = "line, length " + D(length);
  for (int n = 1; n < 100; ++n) {
    std::vector<std::string> lines;
    std::string error;
    const std::string path = part.Name() + "/" + body + "/" + feature + "/Edge." + std::to_string(n);
    if (!vok::modeler::Describe(part, path, lines, error)) break;
    if (!lines.empty() && lines[0].find(": " + want + ",") != std::string::npos)
      list += (list.empty() ? "" : ",") + feature + "/Edge." + std::to_string(n);
  }
  return list;
}

// The document, updated once; null with the reason when a feature fails.
VOKPrtPart* MakeDocument(std::string& why) {
  using vok::modeler::AddShapeFeature;
  PartRef part(VOKPrtPart::Create("Doc"));
  if (!part.part) throw std::bad_alloc();
  std::vector<VOKPrtBody*> bodies;
  for (int b = 1; b <= kBodies; ++b) {
    const double ox = kBodyPitch * b;
    VOKPrtBody* body = part.part->AddBody("Body" + std::to_string(b));
    bodies.push_back(body);
    const std::string base = Name("Base", b), boss = Name("Boss", b);
    const std::vector<std::pair<std::string, vok::modeler::Parameters>> features{
        {"pad", {{"sketch", "rect:80,60," + D(ox) + ",0"}, {"on", "XY"}, {"length", "20"}}},
        {"hole", {{"on", base + "/Face.2"}, {"at", D(ox - 30) + ",20,20"}, {"diameter", "6"}, {"depth", "10"}}},
        {"pad", {{"sketch", BossSketch(30, ox)}, {"on", "XY"}, {"offset", "20"}, {"length", "10"}}},
        {"hole", {{"on", base + "/Face.2"}, {"at", D(ox + 30) + ",20,20"}, {"diameter", "6"}, {"depth", "10"}}},
        {"hole", {{"on", base + "/Face.2"}, {"at", D(ox + 30) + ",-20,20"}, {"diameter", "6"}, {"depth", "10"}}},
        {"pocket", {{"sketch", "rect:10,10," + D(ox - 30) + ",-15"}, {"on", "XY"}, {"offset", "20"}, {"depth", "5"}}},
        {"hole", {{"on", boss + "/Face.2"}, {"at", D(ox + 8) + ",0,30"}, {"diameter", "4"}, {"depth", "5"}}},
    };
    const char* names[] = {"Base", "HoleA", "Boss", "HoleB", "HoleC", "Slot", "HoleD"};
    for (std::size_t i = 0; i < features.size(); ++i)
      if (!AddShapeFeature(*body, Name(names[i], b), features[i].first, features[i].second, why)) return nullptr;
  }
  // The fillet names edges: found once the first seven features are computed.
// (One blend only: OCCT 7.6's fillet and chamfer histories leave out edges
// they rebuild without changing, so a second blend after the first finds its
// edges gone, in the modeler and in the OCCT baseline alike.)
  VOKPrtUpdateReport first = part.part->Update(false, false);
  if (!first.failed.empty()) {
    why = first.failed.front();
    return nullptr;
  }
  for (int b = 1; b <= kBodies; ++b) {
    const double ox = kBodyPitch * b;
    VOKPrtBody& body = *bodies[static_cast<std::size_t>(b - 1)];
    const std::string bossEdges = EdgesOfLength(*part.part, body.Name(), Name("Boss", b), 10);
    if (std::count(bossEdges.begin(), bossEdges.end(), ',') != 3) {
      why = "the boss's vertical edges are not four: " + bossEdges;
      return nullptr;
    }
    if (!AddShapeFeature(body, Name("HoleE", b), "hole",
                         {{"on", Name("Base", b) + "/Face.2"}, {"at", D(ox + 30) + ",0,20"}, {"diameter", "6"},
                          {"depth", "10"}},
                         why) ||
        !AddShapeFeature(body, Name("Round", b), "fillet", {{"edges", bossEdges}, {"radius", "2"}}, why) ||
        !AddShapeFeature(body, Name("Knob", b), "pad",
                         {{"sketch", "circle:4," + D(ox - 6) + ",0"}, {"on", "XY"}, {"offset", "30"}, {"length", "5"}},
                         why))
      return nullptr;
  }
  VOKPrtUpdateReport second = part.part->Update(false, false);
  if (!second.failed.empty()) {
    why = second.failed.front();
    return nullptr;
  }
  VOKPrtPart* made = part.part;
  part.part = nullptr;
  return made;
}

void BM_SetUpdateModeler(benchmark::State& state) {
  std::string why;
  PartRef doc(MakeDocument(why));
  if (!doc.part) return state.SkipWithError(("the document cannot be made: " + why).c_str());
  VOKPrtFeature* boss = doc.part->FindFeature("Boss2");
  const double ox = 2 * kBodyPitch;
  std::vector<double> times, recomputed;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    const Clock::time_point start = Clock::now();
    const bool set = vok::modeler::SetParameter(*boss, "sketch", BossSketch(wide ? 32 : 30, ox), why);
    const VOKPrtUpdateReport report = doc.part->Update(false, false);
    const Clock::time_point stop = Clock::now();
    if (!set || !report.failed.empty()) {
      state.SkipWithError((set ? report.failed.front() : why).c_str());
      break;
    }
    times.push_back(Ns(start, stop));
    recomputed.push_back(static_cast<double>(report.recomputed.size()));
  }
  Report(state, times, {});
  state.counters["recomputed"] = benchmark::Counter(Median(recomputed), benchmark::Counter::kAvgThreads);
  state.counters["features"] =
      benchmark::Counter(static_cast<double>(doc.part->Features().size()), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_SetUpdateModeler)->Name("BM_SetUpdate/modeler")->Unit(benchmark::kMillisecond);

// The OCCT side: what the modeler's eight operations do, without names. The
// edges to blend are followed through each operation's history.
TopoDS_Face Rect(double w, double h, double cx, double cy, double z) {
  BRepBuilderAPI_MakePolygon p(gp_Pnt(cx - w / 2, cy - h / 2, z), gp_Pnt(cx + w / 2, cy - h / 2, z),
                               gp_Pnt(cx + w / 2, cy + h / 2, z), gp_Pnt(cx - w / 2, cy + h / 2, z), true);
  return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, z), gp::DZ()), p.Wire(), true).Face();
}

// `edges` after `op`: each edge's modified pieces, or itself when kept.
void Follow(BRepBuilderAPI_MakeShape& op, std::vector<TopoDS_Shape>& edges) {
  std::vector<TopoDS_Shape> next;
  for (const TopoDS_Shape& e : edges) {
    const TopTools_ListOfShape& modified = op.Modified(e);
    if (!modified.IsEmpty()) {
      for (TopTools_ListIteratorOfListOfShape it(modified); it.More(); it.Next()) next.push_back(it.Value());
    } else if (!op.IsDeleted(e)) {
      next.push_back(e);
    }
  }
  edges = std::move(next);
}

struct OcctBody {
  TopoDS_Shape afterHoleA;  // the body's solid after its second feature
};

template <class Op>
TopoDS_Shape Apply(Op&& op, std::vector<std::vector<TopoDS_Shape>*> follow) {
  for (auto* edges : follow) Follow(op, *edges);
  return op.Shape();
}

OcctBody MakeOcctBody(double ox) {
  OcctBody body;
  TopoDS_Shape base = BRepPrimAPI_MakePrism(Rect(80, 60, ox, 0, 0), gp_Vec(0, 0, 20)).Shape();
  TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(ox - 30, 20, 20), -gp::DZ()), 3, 10).Shape();
  body.afterHoleA = BRepAlgoAPI_Cut(base, hole).Shape();
  return body;
}

double VolumeOf(const TopoDS_Shape& shape) {
  GProp_GProps p;
  BRepGProp::VolumeProperties(shape, p);
  return p.Mass();
}

// Features 3 to 10 of a body from its solid after feature 2. With `checks`,
// also the checks the modeler makes of each result beyond naming (a cut that
// cuts nothing, a blend that gives no valid solid, the extent a hole's
// "through" and its point's tolerance are taken from), for the context row.
TopoDS_Shape OcctRecompute(const OcctBody& body, double ox, double bossWidth, bool checks, int& operations) {
  std::vector<TopoDS_Shape> bossEdges;
  BRepPrimAPI_MakePrism boss(Rect(bossWidth, 20, ox, 0, 20), gp_Vec(0, 0, 10));
  for (TopExp_Explorer x(boss.FirstShape(), TopAbs_VERTEX); x.More(); x.Next())
    for (TopTools_ListIteratorOfListOfShape it(boss.Generated(x.Current())); it.More(); it.Next())
      if (it.Value().ShapeType() == TopAbs_EDGE &&
          std::find_if(bossEdges.begin(), bossEdges.end(), [&](const TopoDS_Shape& e) { return e.IsSame(it.Value()); }) ==
              bossEdges.end())
        bossEdges.push_back(it.Value());
  TopoDS_Shape s = Apply(BRepAlgoAPI_Fuse(body.afterHoleA, boss.Shape()), {&bossEdges});
  double checked = 0;
  auto cut = [&](const TopoDS_Shape& tool, bool hole) {
    if (checks && hole) checked += DiagonalOf(s);
    const double before = checks ? VolumeOf(s) : 0;
    s = Apply(BRepAlgoAPI_Cut(s, tool), {&bossEdges});
    if (checks) checked += before - VolumeOf(s);
  };
  auto cylinder = [](double x, double y, double z, double r, double depth) {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z), -gp::DZ()), r, depth).Shape();
  };
  cut(cylinder(ox + 30, 20, 20, 3, 10), true);
  cut(cylinder(ox + 30, -20, 20, 3, 10), true);
  cut(BRepPrimAPI_MakePrism(Rect(10, 10, ox - 30, -15, 20), gp_Vec(0, 0, -5)).Shape(), false);
  cut(cylinder(ox + 8, 0, 30, 2, 5), true);
  cut(cylinder(ox + 30, 0, 20, 3, 10), true);
  BRepFilletAPI_MakeFillet fillet(s);
  for (const TopoDS_Shape& e : bossEdges) fillet.Add(2, TopoDS::Edge(e));
  fillet.Build();
  s = fillet.Shape();
  if (checks && !BRepCheck_Analyzer(s).IsValid()) return TopoDS_Shape();
  BRepBuilderAPI_MakeFace knobFace(gp_Pln(gp_Pnt(0, 0, 30), gp::DZ()),
                                   BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(
                                                               gp_Circ(gp_Ax2(gp_Pnt(ox - 6, 0, 30), gp::DZ()), 4))
                                                               .Edge())
                                       .Wire(),
                                   true);
  BRepPrimAPI_MakePrism knob(knobFace.Face(), gp_Vec(0, 0, 5));
  BRepAlgoAPI_Fuse fuse(s, knob.Shape());
  operations = 8;
  benchmark::DoNotOptimize(checked);
  return fuse.Shape();
}

void BM_SetUpdateOcct(benchmark::State& state, bool checks) {
  const double ox = 2 * kBodyPitch;
  const OcctBody body = MakeOcctBody(ox);
  if (body.afterHoleA.IsNull()) return state.SkipWithError("the body cannot be made");
  std::vector<double> times, recomputed;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    int operations = 0;
    const Clock::time_point start = Clock::now();
    TopoDS_Shape result = OcctRecompute(body, ox, wide ? 32 : 30, checks, operations);
    const Clock::time_point stop = Clock::now();
    if (result.IsNull() || !TopExp_Explorer(result, TopAbs_SOLID).More()) {
      state.SkipWithError("the OCCT operations give no solid");
      break;
    }
    times.push_back(Ns(start, stop));
    recomputed.push_back(operations);
  }
  Report(state, times, {});
  state.counters["recomputed"] = benchmark::Counter(Median(recomputed), benchmark::Counter::kAvgThreads);
}
BENCHMARK_CAPTURE(BM_SetUpdateOcct, occt, false)->Name("BM_SetUpdate/occt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetUpdateOcct, occt_checked, true)->Name("BM_SetUpdate/occt_checked")->Unit(benchmark::kMillisecond);

// --- rounds of set + update + pick on one document --------------------------------------
//
// Twice the rounds must cost at most about twice the time, and the heap after
// 2R rounds must be that after R: a re-mesh keeps nothing of the meshes
// before it.

VOKPrtPart* MakeBracket(std::string& why) {
  using vok::modeler::AddShapeFeature;
  PartRef part(VOKPrtPart::Create("Rounds"));
  VOKPrtBody* body = part.part ? part.part->AddBody("PartBody") : nullptr;
  if (!body) throw std::bad_alloc();
  if (!AddShapeFeature(*body, "Pad.1", "pad", {{"sketch", "rect:60,40"}, {"on", "XY"}, {"length", "8"}}, why) ||
      !AddShapeFeature(*body, "Pocket.1", "pocket", {{"sketch", "rect:20,10"}, {"on", "Pad.1/Face.2"}, {"depth", "3"}},
                       why) ||
      !AddShapeFeature(*body, "Fillet.1", "fillet", {{"edges", "Pad.1/Edge.2"}, {"radius", "2"}}, why) ||
      !AddShapeFeature(*body, "Hole.1", "hole",
                       {{"on", "Pad.1/Face.2"}, {"at", "20,10,8"}, {"diameter", "6"}, {"depth", "through"}}, why))
    return nullptr;
  if (VOKPrtUpdateReport r = part.part->Update(false, false); !r.failed.empty()) {
    why = r.failed.front();
    return nullptr;
  }
  VOKPrtPart* made = part.part;
  part.part = nullptr;
  return made;
}

// `rounds` rounds of set + update + pick on `part`; false, with the reason,
// when one fails or the pick misses the pocket's floor.
bool RunRounds(VOKPrtPart& part, long rounds, std::string& why) {
  VOKPrtFeature* pocket = part.FindFeature("Pocket.1");
  const double origin[3] = {0, 0, 50}, down[3] = {0, 0, -1};
  for (long i = 0; i < rounds; ++i) {
    if (!vok::modeler::SetParameter(*pocket, "depth", i % 2 ? "3" : "4", why)) return false;
    if (VOKPrtUpdateReport r = part.Update(false, false); !r.failed.empty()) {
      why = r.failed.front();
      return false;
    }
    const auto hit = vok::modeler::PickRay({&part}, origin, down);
    if (!hit || hit->path.find("Pocket.1/") == std::string::npos) {
      why = "the ray does not meet the pocket: " + (hit ? hit->path : std::string("nothing"));
      return false;
    }
  }
  return true;
}

void BM_Rounds(benchmark::State& state) {
  const long rounds = state.range(0), half = rounds / 2;
  const bool sampleHeap = state.range(1) != 0;
  std::vector<double> times, heapHalf, heapEnd;
  for (auto _ : state) {
    state.PauseTiming();
    const double base = HeapInUse();
    std::string why;
    PartRef part(MakeBracket(why));
    if (!part.part) {
      state.SkipWithError(("the bracket cannot be made: " + why).c_str());
      break;
    }
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    bool ok = RunRounds(*part.part, half, why);
    const Clock::time_point middle = Clock::now();
    const double atHalf = HeapInUse();  // untimed: between the two clock reads
    const Clock::time_point resume = Clock::now();
    ok = ok && RunRounds(*part.part, rounds - half, why);
    const Clock::time_point stop = Clock::now();
    if (!ok) {
      state.SkipWithError(why.c_str());
      break;
    }
    times.push_back(Ns(start, middle) + Ns(resume, stop));
    heapHalf.push_back(atHalf - base);
    heapEnd.push_back(HeapInUse() - base);
  }
  Report(state, times, sampleHeap ? heapEnd : std::vector<double>{});
  if (sampleHeap) state.counters["heap_half"] = benchmark::Counter(Median(heapHalf), benchmark::Counter::kAvgThreads);
}
constexpr long kRounds = 150;
BENCHMARK(BM_Rounds)->Args({kRounds, 0})->Args({2 * kRounds, 1})->Unit(benchmark::kMillisecond);

// --- a pick after many features without geometry ----------------------------------------
//
// The view's making asks each body for its state after its last feature:
// twice the features must cost at most about twice the time.

void BM_PickAfterCounts(benchmark::State& state) {
  const long counts = state.range(0);
  std::vector<double> times;
  const double origin[3] = {0, 0, 50}, down[3] = {0, 0, -1};
  for (auto _ : state) {
    state.PauseTiming();
    std::string why;
    PartRef part(VOKPrtPart::Create("Counts"));
    VOKPrtBody* body = part.part ? part.part->AddBody("PartBody") : nullptr;
    if (!body) throw std::bad_alloc();
    if (!vok::modeler::AddShapeFeature(*body, "Pad.1", "pad", {{"sketch", "rect:60,40"}, {"on", "XY"}, {"length", "8"}},
                                       why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    for (long i = 1; i <= counts; ++i) {
      VOKPrtFeature* f = body->AddFeature("Count." + std::to_string(i));
      if (!f) throw std::bad_alloc();
      f->AddSubElements(1, 1);
    }
    if (VOKPrtUpdateReport r = part.part->Update(false, false); !r.failed.empty()) {
      state.SkipWithError(r.failed.front().c_str());
      break;
    }
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    const auto hit = vok::modeler::PickRay({part.part}, origin, down);
    const Clock::time_point stop = Clock::now();
    if (!hit || hit->path != "Counts/PartBody/Pad.1/Face.2") {
      state.SkipWithError(("the ray does not meet the pad's top: " + (hit ? hit->path : std::string("nothing"))).c_str());
      break;
    }
    times.push_back(Ns(start, stop));
  }
  Report(state, times, {});
}
constexpr long kCounts = 50000;
BENCHMARK(BM_PickAfterCounts)->Arg(kCounts)->Arg(2 * kCounts)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "vok-bench-modeler-XXXXXX").string();
  if (ec || !mkdtemp(pattern.data())) {
    std::fprintf(stderr, "vok_bench_modeler: cannot make a temporary folder\n");
    return 1;
  }
  const fs::path folder = pattern;
  int status = 0;
  try {
    vok::bench::QuietOcct();
    g_plateFile = (folder / "plate.step").string();
    const TopoDS_Shape plate = vok::bench::MakeHolePlate(kPlateGrid);
    if (plate.IsNull() || !vok::bench::WriteStep(plate, g_plateFile)) {
      std::fprintf(stderr, "vok_bench_modeler: cannot make the plate's STEP file\n");
      status = 1;
    } else {
      // Once-per-process initialisation (the readers' protocols) out of the runs.
      std::string reason;
      PartRef warm(LoadPlate(reason));
      if (!warm.part) {
        std::fprintf(stderr, "vok_bench_modeler: the plate does not load: %s\n", reason.c_str());
        status = 1;
      } else {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) status = 2;
        else benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
      }
    }
  } catch (const Standard_Failure& e) {
    std::fprintf(stderr, "vok_bench_modeler: Open CASCADE failed: %s\n", e.GetMessageString());
    status = 1;
  }
  fs::remove_all(folder, ec);
  return status;
}
