// placeholder: filled in by its stage
namespace zorvek {}
