% The model's inputs are read by their values whatever their kind: sparse, single, integer and
% logical arrays give the run of the same values as doubles.
data = fullfile(getenv('TARNEL_SOURCE_DIR'), 'examples', 'reservoir');
inflow = csvread(fullfile(data, 'inflow.csv'));
evaporation = csvread(fullfile(data, 'evaporation.csv'));
evaporation(1:3, 1) = 0;  % zeros, so that a sparse form holds fewer values than the matrix
cfg = {'datatype', 'bit'; 'length', '16'; 'population', '20'; 'generations', '30'; 'seed', '5'; ...
       'first_generation', '0'; 'progress_interval', '0'};
[best, record] = tarnel('singres', cfg, inflow, evaporation, 250, 250, 0, 8, 60, 1, 0);
forms = {
  {sparse(inflow), sparse(evaporation), 250, 250, 0, 8, 60, 1, 0}
  {inflow, evaporation, single(250), int16(250), int8(0), uint8(8), 60, int32(1), false}
  {inflow, evaporation, sparse(250), 250, sparse(0), 8, 60, true, 0}
};
for k = 1:numel(forms)
  [b, r] = tarnel('singres', cfg, forms{k}{:});
  check(isequal(b, best) && isequal(r, record), 'form %d gives another run', k);
end
% What is not a real number is refused with the model's message.
expect_error('tarnel(''singres'', cfg, inflow, evaporation, 250, 250, 0, 8, 60, 1i, 0);', ...
             'All additional variables must has real values.');
printf('reservoir_array_kinds: ok\n');
