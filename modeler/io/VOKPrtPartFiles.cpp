// Parts from files (read by the reader program, modeler/io/reader) and to
// STEP files.
#include "VOKPrtPartFiles.h"

#include <memory>
#include <new>
#include <sstream>

#include "VOKOutputFile.h"
#include "VOKPrtFileReader.h"
#include "VOKPrtGuard.h"
#include "VOKPrtModel.h"
#include "VOKPrtQuiet.h"
#include "VOKPrtShapeGeometry.h"

#include <APIHeaderSection_MakeHeader.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Writer.hxx>
#include <StepBasic_Product.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <XSControl_WorkSession.hxx>

namespace vok::modeler {

VOKPrtPart* LoadPart(const std::string& name, const std::string& file, std::uint64_t maxBytes, std::string& reason) {
  return LoadPart(name, file, maxBytes, ReaderLimits{}, reason);
}

VOKPrtPart* LoadPart(const std::string& name, const std::string& file, std::uint64_t maxBytes,
                     const ReaderLimits& limits, std::string& reason) {
  TopoDS_Shape shape;
  if (!Guarded(reason, [&] { return ReadShapeFile(file, maxBytes, limits, shape, reason); })) {
    if (reason.empty()) reason = "cannot be read";
    return nullptr;
  }
  VOKPrtPart* part = VOKPrtPart::Create(name);
  if (!part) throw std::bad_alloc();
  try {
    VOKPrtBody* body = part->AddBody("PartBody");
    VOKPrtFeature* solid = body ? body->AddFeature("Solid.1") : nullptr;
    if (!solid) throw std::bad_alloc();
    auto geometry = std::make_unique<ShapeGeometry>(GKind::Solid);
    geometry->operation = MakeFromSource();
    geometry->origin = file;
    geometry->source = shape;
    SetShapeGeometry(*solid, std::move(geometry));
    std::string why;
    if (!solid->Geometry()->Compute(*solid, why)) {
      reason = why;
      part->Release();
      return nullptr;
    }
    solid->Recompute();
    part->ShapeChanged();
  } catch (...) {
    part->Release();
    throw;
  }
  return part;
}

bool ExportPart(VOKPrtPart& part, const std::string& file, std::string& reason, const vok::FileIdentity* scenario) {
  return Guarded(reason, [&] {
    Quiet();
    const TopoDS_Shape shape = PartShape(part);
    if (!TopExp_Explorer(shape, TopAbs_FACE).More()) {
      reason = part.Name() + " has no shape";
      return false;
    }
    CoutCapture capture;
    STEPControl_Writer writer;
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) {
      reason = "the STEP writer cannot take the shape";
      return false;
    }
    // The writer names each product after a process-wide counter: the
    // part's name instead, so that a file depends on the part only.
    const Handle(StepData_StepModel)& model = writer.Model();
    for (int i = 1; i <= model->NbEntities(); ++i)
      if (Handle(StepBasic_Product) product = Handle(StepBasic_Product)::DownCast(model->Value(i))) {
        product->SetName(new TCollection_HAsciiString(part.Name().c_str()));
        product->SetId(new TCollection_HAsciiString(part.Name().c_str()));
      }
    APIHeaderSection_MakeHeader header(writer.Model());
    header.SetName(new TCollection_HAsciiString(part.Name().c_str()));
    header.SetTimeStamp(new TCollection_HAsciiString("2027-01-01T00:00:00"));
    header.SetAuthorValue(1, new TCollection_HAsciiString(""));
    header.SetOrganizationValue(1, new TCollection_HAsciiString(""));
    header.SetOriginatingSystem(new TCollection_HAsciiString("VOKPartModeler"));
    header.SetAuthorisation(new TCollection_HAsciiString(""));
    // The text is made in memory and written through an output file: the
    // file keeps its old bytes until the whole text is written (a full disk,
    // a size limit), and a failure says why.
    Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(writer.WS()->Protocol());
    if (protocol.IsNull()) {
      reason = "the STEP writer has no protocol";
      return false;
    }
    StepData_StepWriter text(model);
    text.SendModel(protocol);
    std::ostringstream bytes;
    if (!text.Print(bytes)) {
      reason = "the STEP writer cannot print the model";
      return false;
    }
    vok::OutputFile out;
    vok::OutputFile::Refused refused{scenario};
    std::string why;
    // "-" is a file name here, as any other.
    if (!out.Open(file == "-" ? "./-" : file, refused, why) || !out.WriteNow(bytes.view(), why) || !out.Commit(why)) {
      reason = "cannot be written: " + why;
      return false;
    }
    return true;
  });
}

}  // namespace vok::modeler
